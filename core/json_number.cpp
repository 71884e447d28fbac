/*
 * Reads numbers, booleans and strings out of json values, and throws the json type's type_error
 * (id 302 for a wrong type, 306 for value() on a non-object) when a value has the wrong type.
 * JsonNodesPreOrder lists every node of a tree, each parent before its children.
 */
#include "core/json_number.h"

void ThrowJsonTypeMustBe(const char* expected, const json& value)
{
    // For a string value where a number was wanted, the message reads "type must be number, but is
    // " followed by the value's type name.
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + value.type_name(),
                                   &value);
}

void ThrowJsonCannotUseValue(const json& value)
{
    throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
}

void RequireJsonObject(const json& value)
{
    if (!value.is_object())
        ThrowJsonCannotUseValue(value);
}

void RequireJsonArray(const json& value)
{
    if (!value.is_array())
        ThrowJsonTypeMustBe("array", value);
}

// Returns the raw 64-bit pattern, so the integer -1 gives all bits set. Booleans count only when
// acceptBoolean is true; otherwise they fall through to the throw.
uint64_t JsonIntegerBits(const json& value, bool acceptBoolean)
{
    switch (value.type()) {
    case json::value_t::number_unsigned:
        return value.get_ref<const json::number_unsigned_t&>();
    case json::value_t::number_integer:
        return static_cast<uint64_t>(value.get_ref<const json::number_integer_t&>());
    case json::value_t::number_float: {
        double d = value.get_ref<const json::number_float_t&>();
        // Negative values keep their two's-complement pattern, positive ones
        // may use the full unsigned range.
        return d < 0 ? static_cast<uint64_t>(SaturatingCast<int64_t>(d)) : SaturatingCast<uint64_t>(d);
    }
    case json::value_t::boolean:
        if (acceptBoolean)
            return value.get_ref<const json::boolean_t&>() ? 1 : 0;
        break;
    default:
        break;
    }
    ThrowJsonTypeMustBe("number", value);
}

int64_t JsonIntegerValue(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_unsigned: {
        uint64_t u = value.get_ref<const json::number_unsigned_t&>();
        // Values above the int64 maximum are clamped: 2^63 gives 9223372036854775807.
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                             : static_cast<int64_t>(u);
    }
    case json::value_t::number_integer:
        return value.get_ref<const json::number_integer_t&>();
    case json::value_t::number_float:
        return SaturatingCast<int64_t>(value.get_ref<const json::number_float_t&>());
    case json::value_t::boolean:
        // Unlike JsonIntegerBits, this always accepts booleans, as 1 or 0.
        return value.get_ref<const json::boolean_t&>() ? 1 : 0;
    default:
        ThrowJsonTypeMustBe("number", value);
    }
}

double JsonDouble(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_unsigned:
        // Booleans are not accepted here. Unsigned values above 2^53 round to the nearest double.
        return static_cast<double>(value.get_ref<const json::number_unsigned_t&>());
    case json::value_t::number_integer:
        return static_cast<double>(value.get_ref<const json::number_integer_t&>());
    case json::value_t::number_float:
        return value.get_ref<const json::number_float_t&>();
    default:
        ThrowJsonTypeMustBe("number", value);
    }
}

bool JsonBool(const json& value)
{
    if (!value.is_boolean())
        ThrowJsonTypeMustBe("boolean", value);
    return value.get_ref<const json::boolean_t&>();
}

std::string JsonString(const json& value)
{
    if (!value.is_string())
        ThrowJsonTypeMustBe("string", value);
    return value.get_ref<const json::string_t&>();
}

std::vector<json*> JsonNodesPreOrder(json& root)
{
    // Uses an explicit stack instead of recursion. Children are pushed in order and popped last
    // first, so siblings come out reversed: [1,2] yields the root, then 2, then 1.
    std::vector<json*> nodes;
    std::vector<json*> pending{&root};
    while (!pending.empty()) {
        json* node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        // Only objects and arrays have children to push; scalars end their branch.
        if (node->is_structured())
            for (auto it = node->begin(); it != node->end(); ++it)
                pending.push_back(&it.value());
    }
    return nodes;
}
