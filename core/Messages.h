#pragma once
#include <cstdint>

// Window message numbers shared by workers and windows. WM_USER is 1024.
namespace Msg
{
constexpr uint32_t UWM_INDICATOR_IDLE = 1024;
constexpr uint32_t UWM_INDICATOR_BUSY = 1025;
constexpr uint32_t UWM_UPDATE_SCREEN = 1026;
constexpr uint32_t UWM_LOG_APPEND = 1029; // activity log view: append a line
constexpr uint32_t UWM_WAIT_CURSOR_ON = 1030;
constexpr uint32_t UWM_WAIT_CURSOR_OFF = 1031;
constexpr uint32_t UWM_SHOW_ARTICLE = 1034;
constexpr uint32_t UWM_NEXT_ARTICLE = 1035;     // header list grid
constexpr uint32_t UWM_PREVIOUS_ARTICLE = 1036; // header list grid
constexpr uint32_t UWM_QUERY_SYNC_MODE = 1037;
constexpr uint32_t UWM_LOG_MESSAGE = 1040;
constexpr uint32_t UWM_RESET_RAS = 1045;
constexpr uint32_t UWM_STATUS_TOOLTIP = 1046;
constexpr uint32_t UWM_SHOW_PAGE = 1047; // article view: show the page named by the text
constexpr uint32_t UWM_IGNORED_1048 = 1048;
constexpr uint32_t UWM_ABORT_PROGRESS = 1049; // abort dialog: progress bar position
constexpr uint32_t UWM_GET_MAIL_LINK = 1051;
constexpr uint32_t UWM_FORWARD_SEARCH = 1052;
constexpr uint32_t UWM_SET_STATUS_TEXT = 1054;
constexpr uint32_t UWM_FORWARD_HEADER_1055 = 1055;
constexpr uint32_t UWM_FORWARD_HEADER_1056 = 1056;
constexpr uint32_t UWM_FORWARD_HEADER_1057 = 1057;
constexpr uint32_t UWM_FORWARD_HEADER_1058 = 1058;
constexpr uint32_t UWM_SHOW_CURRENT_ROW = 1059; // header list grid, posted to itself
constexpr uint32_t UWM_SEARCH_STATUS = 1060;    // search dialog status line
constexpr uint32_t UWM_GET_CONNECTION = 1061;   // asked through IHeaderList instead
constexpr uint32_t UWM_GET_PANE = 1062;
constexpr uint32_t UWM_ABORT_STATUS = 1063; // abort dialog: status line text
constexpr uint32_t UWM_GET_QUERY = 1064;    // header list: copy the query in force
// Beyond the window messages above: the autoscan worker has ended (the window
// completes a requested stop on it).
constexpr uint32_t UWM_WORKER_ENDED = 1100;
// The header list's search thread. Each carries the search's ticket in lParam, so
// a window drops what a stopped search still sends. To the search dialog: the
// progress range (wParam) and position (wParam), and a warning to show (text);
// to the header list: the search's end (wParam 1 when it ran to the end; text: a
// failure's warning).
constexpr uint32_t UWM_SEARCH_RANGE = 1110;
constexpr uint32_t UWM_SEARCH_POSITION = 1111;
constexpr uint32_t UWM_SEARCH_WARNING = 1112;
constexpr uint32_t UWM_SEARCH_ENDED = 1113;
// The highest number above.
constexpr uint32_t UWM_LAST = UWM_SEARCH_ENDED;
} // namespace Msg
