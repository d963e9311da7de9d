#include "Parameters.h"
#include "ParametersSupport.h"
#include "SafeXml.h"
#include "Alerts.h"
#include "Core.h"
#include "CrashReport.h"
#include "DataFolders.h"
#include "SampleLimits.h"
#include "Tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>


// Preset documents and the plug-in state.
using namespace ParametersSupport;

std::unique_ptr<juce::XmlElement> Parameters::createPresetXml (Core& core, juce::AudioProcessorValueTreeState& tree,
                                                                bool hostForm) const
{
    auto root = std::make_unique<juce::XmlElement> ("Pelmora");
    root->setAttribute ("name", currentPreset.name);
    root->setAttribute ("bpm", core.sequencer.hostSync ? hostBpm.load() : (double) currentPreset.bpm);
    if (hostForm)
    {
        root->setAttribute ("file", currentPreset.file);
        root->setAttribute ("date", currentPreset.date);
        root->setAttribute ("factory", currentPreset.factory ? "1" : "0");
        // A project reopens with its kit's unsaved changes still marked.
        root->setAttribute ("modified", modified ? "1" : "0");
    }

    if (auto state = tree.copyState().createXml())
        root->addChildElement (state.release());
    for (auto& pad : core.pads)
        root->addChildElement (createPadXml (*pad).release());

    auto& seq = core.sequencer;
    auto* s = root->createNewChildElement ("Sequencer");
    s->setAttribute ("rate", tableText (SequencerStepRates, seq.rateIndex));
    const int length = juce::jlimit (1, Sequencer::maxSteps, seq.length.load());
    s->setAttribute ("length", length);
    if (hostForm)
        s->setAttribute ("sync", seq.hostSync ? "1" : "0");
    for (int step = 0; step < length; ++step)
        for (int p = 0; p < numPads; ++p)
        {
            const auto& cell = seq.grid[step][p];
            auto* note = s->createNewChildElement ("Note");
            note->setAttribute ("step", step);
            note->setAttribute ("index", p);
            note->setAttribute ("on", cell.on ? "1" : "0");
            note->setAttribute ("velocity", cell.velocity.get());
            note->setAttribute ("repeat_times", cell.repeatTimes.get());
            note->setAttribute ("repeat_velocity", tableText (RepeatVelocityModes, cell.repeatVelocity));
            note->setAttribute ("repeat_rate", tableText (RepeatRates, cell.repeatRate));
        }
    return root;
}

std::unique_ptr<juce::XmlElement> Parameters::createStateXml (Core& core, juce::AudioProcessorValueTreeState& tree,
                                                               bool toFile, bool saveAsNew)
{
    auto root = createPresetXml (core, tree, ! toFile);
    if (! toFile)
        return root; // only a preset save clears the modified mark

    // A path from a host state may point anywhere: only a preset file inside the
    // user folder is overwritten.
    const auto current = UserPresetsFolder.getChildFile (currentPreset.file);
    const bool asNew = saveAsNew || currentPreset.factory || currentPreset.file.isEmpty()
                       || ! insideFolder (current, UserPresetsFolder, "pelmora");
    auto file = current;
    if (asNew)
    {
        const auto text = currentPreset.name + clock().toString (true, true, true, false);
        file = firstFreeFile (UserPresetsFolder.getChildFile (juce::MD5 (text.toUTF8()).toHexString() + ".pelmora"));
    }

    UserPresetsFolder.createDirectory();
    if (! root->writeTo (file))
    {
        showWarning ("Preset save failed.");
        return nullptr;
    }

    if (asNew)
    {
        currentPreset.factory = false;
        currentPreset.file = file.getRelativePathFrom (UserPresetsFolder);
    }
    currentPreset.date = localDate (file.getLastModificationTime());
    modified = false;
    refreshPresetLists (false);
    return root;
}

void Parameters::readState (const juce::XmlElement& root, Core& core, juce::AudioProcessorValueTreeState& tree)
{
    if (auto* first = root.getFirstChildElement())
    {
        // The tree narrows stored values to float; keep them where that is defined
        // (it then clamps them into each parameter's range). A value that is not a
        // number reads as missing, so the parameter takes its default: the tree would
        // keep a NaN, and one note would then fill every output sample with it.
        auto state = juce::ValueTree::fromXml (*first);
        for (auto param : state)
            if (param.hasProperty ("value"))
            {
                const double v = param.getProperty ("value");
                if (! std::isfinite (v))
                    param.removeProperty ("value", nullptr);
                else if (std::abs (v) > (double) std::numeric_limits<float>::max())
                    param.setProperty ("value", std::copysign ((double) std::numeric_limits<float>::max(), v), nullptr);
            }
        tree.replaceState (state);

        // The tree skips a stored value equal to the one it holds, but an on/off
        // parameter keeps the raw number a host set (0.3 reads Off): give every
        // parameter exactly the value the tree now holds.
        for (const auto& id : ParameterIDs)
            if (auto* param = tree.getParameter (id))
                if (auto* value = tree.getRawParameterValue (id))
                {
                    const float restored = param->convertTo0to1 (value->load());
                    if (param->getValue() != restored)
                        param->setValueNotifyingHost (restored);
                }
    }

    currentPreset = PresetInfo (root.getStringAttribute ("name"), root.getStringAttribute ("file"),
                                root.getStringAttribute ("date"), readInt (root, "bpm"),
                                root.getBoolAttribute ("factory", false));
    presetBpm = currentPreset.bpm;

    for (const auto* child : root.getChildIterator())
    {
        const auto& tag = child->getTagName();
        if (tag.equalsIgnoreCase ("Pad"))
        {
            const int index = readInt (*child, "index");
            if (! juce::isPositiveAndBelow (index, numPads))
                continue;
            auto& pad = *core.pads[(size_t) index];
            readPadXml (*child, pad);
            const int bus = readInt (*child, "bus");
            if (juce::isPositiveAndBelow (bus, Core::maxBuses))
                pad.outputBus = bus;
        }
        else if (tag.equalsIgnoreCase ("Sequencer"))
        {
            auto& seq = core.sequencer;
            seq.setRate (child->hasAttribute ("rate") ? SequencerStepRates.indexOf (child->getStringAttribute ("rate")) : -1);
            const int length = readInt (*child, "length");
            if (length >= 1 && length <= Sequencer::maxSteps)
                seq.setLength (length);
            if (child->hasAttribute ("sync"))
                seq.setHostSync (child->getBoolAttribute ("sync"));

            // Counts and velocities are kept as stored; the sequencer clamps them when it plays.
            for (const auto* note : child->getChildIterator())
            {
                const int step = readInt (*note, "step");
                const int pad = readInt (*note, "index");
                if (! juce::isPositiveAndBelow (step, Sequencer::maxSteps) || ! juce::isPositiveAndBelow (pad, numPads))
                    continue;
                auto& cell = seq.grid[step][pad];
                cell.on = note->getBoolAttribute ("on", false);
                cell.velocity = readInt (*note, "velocity");
                cell.repeatTimes = readInt (*note, "repeat_times");
                cell.repeatVelocity = note->hasAttribute ("repeat_velocity")
                                          ? RepeatVelocityModes.indexOf (note->getStringAttribute ("repeat_velocity"))
                                          : -1;
                if (note->hasAttribute ("repeat_rate"))
                    cell.repeatRate = RepeatRates.indexOf (note->getStringAttribute ("repeat_rate"));
            }

            if (seq.playing)
                seq.start (true);
            else
                seq.sendChangeMessage();
        }
    }
    modified = false;
}
