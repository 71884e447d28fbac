#pragma once
// The MIDI ports window's rules on the port list, without drawing: which rows
// show, which switches may change, renaming and removing. UI thread only.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/editor_state.h"
#include "model/port.h"

// The five filters of the window and the filter text (endpoint, name or
// custom name containing it, ASCII letters in any case).
bool IsPortRowShown(const Port& port, const EditorState& filters, std::string_view filterText);

// Own ports (loopbacks, this program's clients) and the on-screen keyboard
// are always on.
bool CanSwitchPort(const Port& port);

// The custom name of the port, or of both sides of its loopback endpoint;
// an empty text clears it (the ALSA name shows again).
void RenamePort(std::vector<Port>& ports, size_t index, std::string_view text);

// Removes the unavailable ports (all of them, or those of one key); returns
// how many went.
size_t RemoveUnavailablePorts(std::vector<Port>& ports);
size_t RemoveUnavailablePort(std::vector<Port>& ports, uint64_t key);
