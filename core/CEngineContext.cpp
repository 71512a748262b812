/*
 * Builds the context a worker is given. The flag queries read the process-wide flags on every
 * call, so any copy sees an abort raised after it was made.
 */
#include "core/CEngineContext.h"

#include "core/CControlFlags.h"
#include "core/CSeams.h"
#include "core/FileOps.h"

CEngineContext::CEngineContext(IMessageSink& sink, IPrompt& prompt, std::string dataRoot)
    : m_sink(&sink), m_prompt(&prompt), m_dataRoot(std::move(dataRoot))
{
}

bool CEngineContext::AbortRequested() const
{
    return ReadAbortFlag() != 0;
}

bool CEngineContext::SyncMode() const
{
    return ReadSyncModeFlag() != 0;
}

CEngineContext CEngineContext::Installed()
{
    // The sink and prompt are captured as they stand now; a later CSeams::Install does not change
    // this context.
    return CEngineContext(CSeams::Sink(), CSeams::Prompt(), GetDataRoot());
}
