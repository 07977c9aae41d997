/*
 * Holds back the popup until the loader reports done, then calls showPopup again, which now
 * reaches the base class.
 */
#include "assistant/LazyComboBox.h"

namespace Kordo::UI
{
void LazyComboBox::showPopup()
{
    if (! loaded && loader)
    {
        if (! loading)
        {
            // Set before the call, so a loader that finishes at once can clear it.
            loading = true;
            loader([box = SafePointer<LazyComboBox>(this)] {
                if (box == nullptr)
                    return;
                box->loaded = true;
                box->loading = false;
                box->showPopup();
            });
        }
        return;
    }
    juce::ComboBox::showPopup();
}
} // namespace Kordo::UI
