/*
 * Supplies the first-run value of every setting and writes those missing from the settings file.
 * Defaults builds the full list on each call. Known keeps the first such list for the life of the
 * program, while EnsureAll builds a fresh one so that its date is current. EnsureAll makes all its
 * additions inside one CSettingsFile::Update, checking the lines as read, so existing entries are
 * never overwritten.
 */
#include "core/CFirstRunSettings.h"

#include "core/CArchiveSchedule.h"
#include "core/CEditReg.h"
#include "core/CSettingsFile.h"
#include "core/LocalTime.h"

#include <string>
#include <vector>

namespace
{
using SSetting = CFirstRunSettings::SSetting;

std::vector<SSetting> Defaults()
{
    std::vector<SSetting> values = {
        {"Advanced", "ConnectTimeout", true, 30, "", {}},
        {"Advanced", "ReceiveTimeout", true, 30, "", {}},
        {"Advanced", "ConnectionRetry", true, 3, "", {}},
        {"Advanced", "ServerConnections", true, 1, "", {}},
        {"Advanced", "MaxArticleMegabytes", true, 64, "", {}},
        {"Advanced", "ExpirationDays", true, 30, "", {}},
        {"Advanced", "DefaultStyle", true, 1, "", {}},
        {"Advanced", "OutlookStyle", true, 0, "", {}},
        {"Advanced", "CompactDatabase", true, 0, "", {}},
        {"Advanced", "CompactDatabaseFrequency", true, 7, "", {}},
        {"Advanced", "CompactStartup", false, 0, "N", {"Y", "N"}},
        {"Advanced", "LastCompactDate", false, 0, FormatStoredTimeNow(), {}},
        {"Advanced", "GroupDisplay", false, 0, "S", {"S", "A"}},
        {"Schedule", "ActivateSchedule", true, 0, "", {}},
        {"Schedule", "EveryMinute", true, 15, "", {}},
        {"User", "Name", false, 0, "", {}},
        {"User", "Organization", false, 0, "", {}},
        {"User", "FromEMailAddress", false, 0, "", {}},
        {"User", "ReplyToEMailAddress", false, 0, "", {}},
        {"User", "SplitSize", true, 500, "", {}},
        {"User", "LastViewDir", false, 0, "", {}},
        {"WorkSpace", "DownloadMode", false, 0, "B", {"B", "S"}},
    };
    // Each weekday of the schedule starts switched on.
    for (const char* day : CArchiveSchedule::DayNames)
        values.push_back({"Schedule", day, true, 1, "", {}});
    // Each hour, named by CArchiveSchedule::HourName for 0 to 23, also starts switched on.
    for (int hour = 0; hour < 24; ++hour)
        values.push_back({"Schedule", CArchiveSchedule::HourName(hour), true, 1, "", {}});
    // Pane sizes in pixels that suit a 1280x800 screen.
    const struct
    {
        const char* pane;
        uint32_t width, height;
    } panes[] = {{"CTopLeftFrameForm", 260, 420},
                 {"CHeaderViewUG", 760, 260},
                 {"CViewArticle", 760, 420},
                 {"CTopPane", 1020, 260},
                 {"CRightPane", 760, 700}};
    // Each pane yields "<pane>X" and "<pane>Y", the names ReadPaneSize reads; CTopPane gives
    // CTopPaneX = 1020 and CTopPaneY = 260.
    for (const auto& pane : panes)
    {
        values.push_back({"WorkSpace", std::string(pane.pane) + "X", true, pane.width, "", {}});
        values.push_back({"WorkSpace", std::string(pane.pane) + "Y", true, pane.height, "", {}});
    }
    // Read state, number, date, subject, sender, thread size.
    const uint32_t columns[] = {24, 70, 200, 440, 280, 36};
    // The six widths become ColWidth0 to ColWidth5, in the column order of the comment above.
    for (int i = 0; i < 6; ++i)
        values.push_back({"WorkSpace", "ColWidth" + std::to_string(i), true, columns[i], "", {}});
    return values;
}
} // namespace

const std::vector<SSetting>& CFirstRunSettings::Known()
{
    // Built once, on the first call, so its LastCompactDate is the time of that call and not of
    // any later one.
    static const std::vector<SSetting> known = Defaults();
    return known;
}

int CFirstRunSettings::EnsureAll()
{
    int written = 0;
    // Fresh values: the last compaction date is now.
    const std::vector<SSetting> defaults = Defaults();
    bool ok = CSettingsFile::Update(
        [&](std::vector<std::string>& lines)
        {
            for (const SSetting& value : defaults)
            {
                const std::string key = CEditReg::SectionKey(value.section);
                // An entry that already exists under the section key is kept whatever it holds,
                // even a value of the other kind.
                if (CSettingsFile::Find(lines, key, value.name))
                    continue;
                CRegValue entry;
                // Both number and text are filled; kind decides which one is stored.
                entry.kind = value.isNumber ? CRegValue::Number : CRegValue::Text;
                entry.number = value.number;
                entry.text = value.text;
                CSettingsFile::Set(lines, key, value.name, entry);
                ++written;
            }
        });
    // When Update reports failure, the count is dropped and 0 is returned, even if entries were
    // counted inside the callback.
    return ok ? written : 0;
}
