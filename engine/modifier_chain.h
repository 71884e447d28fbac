#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "model/modifier.h"

// Runs one modifier list over the decoded fields of one channel-voice message,
// changing them in place. note/channel 255 = the message has none; the three
// pointers may be null when the message has no such field.
void ApplyModifierChain(const std::vector<Modifier>& modifiers, bool isNoteOn, double& velocity, uint8_t& note,
                        uint8_t& channel, uint64_t inputOrdinal, uint8_t* controllerNumber, double* controllerValue,
                        double* pressure, uint16_t globalScaleMask, uint8_t globalScaleRoot);

// One step of ApplyModifierChain: the modifier's filters, then its action.
// For callers that walk a list themselves.
void ApplyModifierStep(const Modifier& modifier, bool isNoteOn, double& velocity, uint8_t& note, uint8_t& channel,
                       uint64_t inputOrdinal, uint8_t* controllerNumber, double* controllerValue, double* pressure,
                       uint16_t globalScaleMask, uint8_t globalScaleRoot);
