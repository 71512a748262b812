/*
 * Blocks the calling worker until the dialog reports that it exists, polling every 100 ms with no
 * time limit.
 */
#include "nntp/IAbortDialog.h"

#include <chrono>
#include <thread>

void IAbortDialog::WaitUntilExists()
{
    while (!Exists())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
