#pragma once
#include <string>

// The integer results of every NNTP operation (0 = success) and their texts.
namespace NntpCode
{
constexpr int Success = 0;
constexpr int Failed = 1;
constexpr int ConnectFailed = 2;
constexpr int ConnectRejected = 3;
constexpr int ConnectTerminated = 4;
constexpr int NotConnected = 6;
constexpr int HostNotResolved = 7;
constexpr int RequestDenied = 10;
constexpr int NoResponse = 12;
constexpr int TimedOut = 20;
constexpr int TempFileName = 34;
constexpr int InvalidResponse = 37;
constexpr int BadArticle = 68;
constexpr int PostingRejected = 70;
constexpr int AuthPassFailed = 72;
constexpr int XoverFailed = 73;
constexpr int DataSourceOpen = 81;
constexpr int DataSourceClose = 82;
constexpr int DataSourceWrite = 83;
constexpr int Aborted = 98;
constexpr int InvalidParameter = 106;
// Our own: an article body beyond the size limit was read off and dropped.
constexpr int ArticleTooLarge = 150;
constexpr int LastCode = 151;
} // namespace NntpCode

class CNNTPError
{
public:
    // The text of a code; codes of protocols this program does not speak have none.
    static std::string GetErrorString(int code);
};
