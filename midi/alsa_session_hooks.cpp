/*
 * Carries what opening the session needs from elsewhere: it clears per-route runtime states and
 * saved hashes before republishing, forwards the queue start time, and reads the endpoint count.
 */
#include "midi/alsa_session_hooks.h"

#include "core/settings.h"
#include "engine/clock.h"
#include "engine/route_runtime_state.h"
#include "model/routes_document.h"

namespace Midi {

void ResetEngineStateForNewSession()
{
    RouteRuntimeStates().clear();
    GetRoutesDocument().savedRouteHashes.clear();
    PublishRouteUiState();
}

void PublishQueueStartTime(double queueStartMs)
{
    SetQueueStartTime(queueStartMs);
}

int LoopbackEndpointCount()
{
    return GlobalAppSettings.numEndpoints;
}

} // namespace Midi
