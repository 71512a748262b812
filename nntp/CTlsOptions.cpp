/*
 * Converts TLS modes to and from their stored names. Any unlisted value prints as "none", and
 * unknown text leaves mode unchanged.
 */
#include "nntp/CTlsOptions.h"

const char* TlsModeName(ETlsMode mode)
{
    switch (mode)
    {
    case ETlsMode::Implicit:
        return "tls";
    case ETlsMode::StartTls:
        return "starttls";
    default:
        return "none";
    }
}

bool ParseTlsMode(const std::string& text, ETlsMode& mode)
{
    if (text == "none")
        mode = ETlsMode::None;
    else if (text == "tls")
        mode = ETlsMode::Implicit;
    else if (text == "starttls")
        mode = ETlsMode::StartTls;
    else
        return false;
    return true;
}
