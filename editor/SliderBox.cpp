// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "SliderBox.h"

#include <cmath>

SliderBox::SliderBox (const juce::String& helpText)
{
    setHelpText (helpText);
    setSliderStyle (juce::Slider::LinearBarVertical);
    setSliderSnapsToMousePosition (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

// The base call comes first because it builds a new value label, which lacks the handler attached
// to an earlier one.
void SliderBox::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // The label's existing handler is kept and run first, so the limit set here is the
            // last one the editor receives.
            auto shown = label->onEditorShow;
            label->onEditorShow = [label, shown]
            {
                if (shown)
                    shown();
                if (auto* editor = label->getCurrentTextEditor())
                    editor->setInputRestrictions (7, {});
            };
        }
}

double SliderBox::snapValue (double attemptedValue, DragMode dragMode)
{
    if (isEnabled() && dragMode == absoluteDrag)
        return std::round (attemptedValue);
    return attemptedValue;
}

namespace
{
// One optional sign, then digits with at most one point: "-.5" passes, "." fails for want of a
// digit and "1e3" fails at the e.
bool isPlainNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0, points = 0;
    for (; ! p.isEmpty(); ++p)
    {
        if (*p == '.')
            ++points;
        else if (juce::CharacterFunctions::isDigit (*p))
            ++digits;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}
} // namespace

double SliderBox::getValueFromText (const juce::String& text)
{
    const auto t = text.trim();
    // The form is checked before converting because getDoubleValue would take the 12 from text
    // such as "12abc".
    if (! isPlainNumber (t))
        return getValue();
    return juce::jlimit (getMinimum(), getMaximum(), t.getDoubleValue());
}
