/*
 * Hands a warning to the hook, on the calling thread, when one is set; otherwise posts a copy of
 * the text to the message thread, so the caller neither waits nor has to keep its string.
 */
#include "Alerts.h"

std::function<void (const juce::String& message)> warningHook;

void showWarning (const juce::String& message)
{
    if (warningHook)
    {
        warningHook (message);
        return;
    }
    juce::MessageManager::callAsync ([message] {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ({})
                                          .withMessage (message)
                                          .withButton (TRANS ("OK")),
                                      nullptr);
    });
}
