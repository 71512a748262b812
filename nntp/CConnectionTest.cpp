/*
 * Runs three NConnect attempts on one session, reporting progress before each, then quits once. It
 * turns the outcomes into a verdict and a fixed text for display.
 */
#include "nntp/CConnectionTest.h"

#include "nntp/CNNTPError.h"

CConnectionTest::EVerdict CConnectionTest::Run(CMyNNTP& session, const std::string& host,
                                               const std::function<void(const std::string&)>& status)
{
    bool connected = false;
    int last = NntpCode::Failed;
    // All three attempts always run, even after a success.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        if (status)
            status("Testing connection to " + host + "... " + std::to_string(attempt) + " of 3");
        last = session.NConnect(host);
        // A refused login after a good attempt still fails the test.
        if (last == NntpCode::Success)
            connected = true;
        else if (last == NntpCode::AuthPassFailed)
            connected = false;
    }
    // Quit runs once, after the last attempt, whatever the outcomes.
    session.Quit();
    if (connected)
        return EVerdict::Success;
    // A sequence of Success, AuthPassFailed, Failed ends not connected with last Failed, so the
    // verdict is ConnectionFailed, not AuthenticationFailed.
    return last == NntpCode::AuthPassFailed ? EVerdict::AuthenticationFailed : EVerdict::ConnectionFailed;
}

std::string CConnectionTest::VerdictText(EVerdict verdict)
{
    switch (verdict)
    {
    case EVerdict::Success:
        return "Connection to server is successful.";
    case EVerdict::AuthenticationFailed:
        return "Authentification is unsuccessful.";
    // The default case covers ConnectionFailed.
    default:
        return "Connection to server is unsuccessful.";
    }
}
