/*
 * Loads a named routes preset in a fixed order: read, apply to the document, publish when the
 * saved hash differs from the published one, send each route's triggers, then update the recent
 * list. A failed read returns false before any of these steps.
 */
#include "ui/rules/routes_actions.h"

#include "engine/publication.h"
#include "engine/route_triggers.h"
#include "model/routes_document.h"
#include "model/routes_file.h"

bool LoadRoutesFile(const std::string& name)
{
    RoutesFileContent content;
    if (!ReadRoutesPreset(name, content))
        return false;
    ApplyRoutesFileContent(std::move(content));

    RoutesDocument& document = GetRoutesDocument();
    if (document.savedHash != document.publishedHash)
        PublishRoutes(document.savedHash);
    for (const Route& route : document.routes)
        Midi::SendRouteTriggers(route);
    PutFirstInRecentRoutesPresets(name);
    return true;
}
