#pragma once
// Keeping a plug-in instance's pseudo-route in step with the plug-in: the
// lists are pulled when the plug-in reports a newer revision and nothing is
// left unsent here, and local edits leave as a command with a revision above
// everything either side has seen. Local edits that have not been sent win.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/modifier.h"
#include "model/processor.h"
#include "model/vst_bridge_files.h"
#include "model/vst_instance_state.h"

// The route id the instance's windows are kept under in editor.json: FNV-1a of
// the id with bit 63 set, the same in every run.
uint64_t VstPseudoRouteId(std::string_view instanceId);

// The instance speaks this program's version and may be edited.
bool IsOwnVstVersion(const VstInstance& instance);

// Both lists of the plug-in, read over defaults, numbered uniquely. False,
// with both outputs untouched, when either list cannot be read.
bool ReadVstInstanceLists(const VstInstance& instance, std::vector<Modifier>& modifiers,
                          std::vector<Processor>& processors);

// Builds the instance's state on first use and opens its configuration
// window; nothing for an instance of another version.
void OpenVstInstanceEditor(const VstInstance& instance);

// Refreshes the name and pulls a newer revision when nothing is unsent. A
// pull that fails changes nothing.
void PullVstInstanceLists(VstInstanceEditorState& state, const VstInstance& instance);

// After the windows were drawn: records an undo step once a change has
// settled for a second, and sends the lists when they differ from what the
// plug-in has. Nothing is sent while the lists could not be read.
void RecordAndSendVstInstanceEdits(VstInstanceEditorState& state, const VstInstance& instance, int64_t nowMs);
