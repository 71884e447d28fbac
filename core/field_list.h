#pragma once
// A record's field list: X(field, codec) for each member, in declaration
// order. Writers, readers and hashes walk the list, so a member missing from
// it is silently neither saved nor hashed. TARNWICK_CHECK_FIELD_LIST(Type,
// LIST) stops the build when that happens; TARNWICK_FIELD_LIST also gives
// tests a generic walk:
//
//   ForEachField(record, visit)  calls visit(name, field, std::type_identity<codec>{})
//                                for each listed field, in list order.
//
// The check counts the record's members by the largest number of initializers
// its aggregate initialization takes, so a listed record must be an aggregate
// (no constructors; defaults are member initializers) without C arrays.
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

namespace field_list {

// Stands for a value of any member type in an initializer; never evaluated.
struct AnyMember {
    template <typename T> operator T() const;
};

template <typename T, size_t... I> constexpr bool TakesInitializers(std::index_sequence<I...>)
{
    return requires { T{((void)I, AnyMember{})...}; };
}

template <typename T, size_t Count> constexpr bool HasExactlyMembers()
{
    return TakesInitializers<T>(std::make_index_sequence<Count>{}) &&
           !TakesInitializers<T>(std::make_index_sequence<Count + 1>{});
}

constexpr bool AllDistinct(std::initializer_list<std::string_view> names)
{
    for (auto a = names.begin(); a != names.end(); ++a)
        for (auto b = a + 1; b != names.end(); ++b)
            if (*a == *b)
                return false;
    return true;
}

} // namespace field_list

#define TARNWICK_FIELD_LIST_COUNT(name, ...) +1
#define TARNWICK_FIELD_LIST_NAME(name, ...) std::string_view(#name),
#define TARNWICK_FIELD_LIST_VISIT(name, ...) visit(#name, record.name, std::type_identity<__VA_ARGS__>{});

// Stops the build when Type has a member that LIST leaves out.
#define TARNWICK_CHECK_FIELD_LIST(Type, LIST)                                                                          \
    static_assert(std::is_aggregate_v<Type>,                                                                           \
                  #Type " must stay an aggregate for " #LIST " to be checked: give defaults as member initializers");  \
    static_assert(field_list::HasExactlyMembers<Type, 0 LIST(TARNWICK_FIELD_LIST_COUNT)>(),                            \
                  #Type " has a member that " #LIST " does not list: add it to " #LIST " in " __FILE__);               \
    static_assert(field_list::AllDistinct({LIST(TARNWICK_FIELD_LIST_NAME)}), #LIST " in " __FILE__ " names a member twice");

// ForEachField over LIST; the codecs must be declared here.
#define TARNWICK_FIELD_VISITOR(Type, LIST)                                                                             \
    template <typename Visit> void ForEachField(Type& record, Visit&& visit)                                           \
    {                                                                                                                  \
        LIST(TARNWICK_FIELD_LIST_VISIT)                                                                                \
    }                                                                                                                  \
    template <typename Visit> void ForEachField(const Type& record, Visit&& visit)                                     \
    {                                                                                                                  \
        LIST(TARNWICK_FIELD_LIST_VISIT)                                                                                \
    }

#define TARNWICK_FIELD_LIST(Type, LIST)                                                                                \
    TARNWICK_CHECK_FIELD_LIST(Type, LIST)                                                                              \
    TARNWICK_FIELD_VISITOR(Type, LIST)
