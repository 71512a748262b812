#pragma once
#include <string>
#include <vector>

// The mail system behind the e-mail copy of a post: the message goes to a
// sendmail-compatible program ($TARNWICK_SENDMAIL, else /usr/sbin/sendmail),
// started without a shell, recipients after "--". Attachments are uuencoded
// after the text, as in the posted article.
class CMailFacade
{
public:
    virtual ~CMailFacade() = default;

    // Profile and password have no meaning here; true when the program is there.
    virtual bool Logon(const std::string& profile, const std::string& password);
    virtual bool SendMail(const std::vector<std::string>& recipients, const std::string& subject,
                          const std::string& body, const std::vector<std::string>& attachments);

    // An address that could become an option or a header line is refused.
    static bool IsAcceptableAddress(const std::string& address);
    static std::string Program();
};
