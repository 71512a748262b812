#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The windows a worker can address. The desktop program maps each onto a widget;
// the command-line front end and the tests onto a queue.
enum class EWindow
{
    MainWindow,
    ActivityLog,
    ArticleView,
    AbortDialog,
    HeaderList,
    HeaderGrid,
    SearchDialog,
};

// One window message. Heap payloads are owned by the message, so whoever
// handles it frees them by construction.
struct CWindowMessage
{
    EWindow target = EWindow::MainWindow;
    uint32_t id = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    std::unique_ptr<std::string> text;
    std::unique_ptr<float> percent;
    void* pointer = nullptr; // sent messages that fill a caller's object (1037, 1051, 1062, 1064)

    static CWindowMessage Make(EWindow target, uint32_t id, intptr_t wParam = 0, intptr_t lParam = 0);
    static CWindowMessage WithText(EWindow target, uint32_t id, std::string text);
};

class IMessageSink
{
public:
    virtual ~IMessageSink() = default;
    // Queued for the window's thread; order from one sender is kept.
    virtual void Post(CWindowMessage message) = 0;
    // Handled before the call returns.
    virtual void Send(CWindowMessage& message) = 0;
    // Progress: only the latest message of its window and number matters, so a
    // window may replace one not yet handled (see CProgressSlot). Never blocks.
    virtual void PostLatest(CWindowMessage message) { Post(std::move(message)); }
    // False when the window does not exist (the activity log view may be absent).
    virtual bool HasWindow(EWindow window) const = 0;
};
