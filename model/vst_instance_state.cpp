/*
 * Function-local statics hold the per-instance editor map and the undo context, each built on
 * first use.
 */
#include "model/vst_instance_state.h"

std::unordered_map<std::string, VstInstanceEditorState>& VstInstanceEditors()
{
    static std::unordered_map<std::string, VstInstanceEditorState> editors;
    return editors;
}

std::string& ActiveUndoContext()
{
    static std::string context;
    return context;
}
