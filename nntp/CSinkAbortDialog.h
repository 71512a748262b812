#pragma once
#include "core/CEngineContext.h"
#include "nntp/IAbortDialog.h"

#include <atomic>

// The abort dialog of a front end without windows: texts and positions go to the
// message sink's abort dialog, warnings to the prompt, OK is remembered.
class CSinkAbortDialog : public IAbortDialog
{
public:
    explicit CSinkAbortDialog(const CEngineContext& context) : m_context(context) {}

    bool Exists() override { return true; }
    void SetStatus(const std::string& text) override;
    void PostStatus(const std::string& text) override;
    void PostPosition(int position) override;
    void SetProgress(int lower, int upper, int position) override;
    void PressOk() override { m_closed = true; }
    void Warning(const std::string& text) override;

    bool Closed() const { return m_closed; }

private:
    CEngineContext m_context;
    std::atomic<bool> m_closed{false};
};
