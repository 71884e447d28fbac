#pragma once
#include <string>

#include <nlohmann/json.hpp>

// What a JSON read throws, as "<id> <message>" without the library's
// "[json.exception...] " prefix; "no error" when nothing was thrown.
template <typename F> std::string JsonErrorOf(F f)
{
    try {
        f();
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        return std::to_string(e.id) + " " + what.substr(what.find("] ") + 2);
    }
    return "no error";
}
