#pragma once
// The remote control window: the input port whose Program Changes switch the
// routes, and the table mapping program numbers to routes presets. Edits go
// to GetRemoteControlConfig() (saved at shutdown); the port is handed to the
// MIDI worker through RemoteControlInputPortId. UI thread only.
#include <vector>

#include "model/filtered_popup_item.h"

// "None" (id -1), then every available, enabled port we can receive from,
// in port-list order, labelled with its display name (id = its key).
std::vector<FilteredPopupItem> BuildRemoteControlPortItems();

// Sets the remote port and hands it to the MIDI worker.
void SetRemoteControlInputPort(uint64_t key);

// While remoteControlVisible: the window; its close button clears the flag.
void DrawRemoteControlWindow();
