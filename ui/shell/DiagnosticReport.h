#pragma once

#include <juce_core/juce_core.h>

class KordoAudioProcessor;

/** The plain-text report a user attaches to a bug report: version, computer, host and audio
    settings, update status, key rig parameters with the live output levels. Message thread. */
juce::String generateDiagnosticReport(const KordoAudioProcessor& processor);

/** Writes the report with CR LF line endings, without a byte-order mark, replacing the file through
    a temporary one so a failed write keeps what was there. Returns whether the write succeeded. */
bool writeDiagnosticReport(const KordoAudioProcessor& processor, const juce::File& file);
