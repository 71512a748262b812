#pragma once
#include <QIcon>

// The program's icons: the freedesktop theme's icon by its standard name where the
// desktop has one, else our own, drawn at every size and pixel ratio asked for.
class CToolbarIcons
{
public:
    enum EIcon
    {
        ModeSync,  // the mode button in batch mode: switch to synchronization
        ModeBatch, // the mode button in synchronization mode: switch to batch
        Launch,
        Stop,
        Next,
        Previous,
        ReplySender,
        ReplyGroup,
        Search,
        Setup,
        AddAttachment,
        DeleteAttachment,
        ClearForm,
        PostArticle,
        Autoplay,
        NextMedia,
        PreviousMedia,
        StopAutoplay,
        SelectFolder,
        StartLog,
        StopLog,
        ClearLog,
        IndicatorIdle,
        IndicatorBusy,
        TreeRoot,
        TreeServer,
        TreeCategory,
        TreeNewsgroup,
        TabRead,
        TabPost,
        TabView,
        TabLog,
        Count
    };

    static QIcon Icon(EIcon icon);
    // Our own drawing, without the theme (tests and screenshots compare it).
    static QIcon OwnIcon(EIcon icon);
    static const char* ThemeName(EIcon icon);
};
