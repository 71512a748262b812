#pragma once
#include "core/CEditReg.h"
#include "core/IMessageSink.h"
#include "core/IPrompt.h"

#include <string>

// What a worker reports to and reads from, handed to it by whoever makes it: the
// message sink, the prompt, the settings store, the data root and the control
// flags. Only the two flags are process-wide (their published pointers); a front
// end or a test gives each worker the sink and prompt it wants. Cheap to copy.
class CEngineContext
{
public:
    CEngineContext(IMessageSink& sink, IPrompt& prompt, std::string dataRoot);

    IMessageSink& Sink() const { return *m_sink; }
    IPrompt& Prompt() const { return *m_prompt; }
    const CEditReg& Settings() const { return m_settings; }
    const std::string& DataRoot() const { return m_dataRoot; }
    // The main window's abort flag and synchronization-mode flag.
    bool AbortRequested() const;
    bool SyncMode() const;

    // The sink and prompt the front end installed for its own windows (CSeams),
    // with the current directory as the data root.
    static CEngineContext Installed();

private:
    IMessageSink* m_sink;
    IPrompt* m_prompt;
    CEditReg m_settings;
    std::string m_dataRoot;
};
