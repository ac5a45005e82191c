// Variants as automation passes them: booleans as -1/0, exact currency,
// out parameters written through a reference, and the conversions a
// late-bound caller relies on.
#include "platform/automation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/interfaces/variant_printer.hpp"

namespace zirok::platform {
namespace {

// Limits for the boundary cases of integer and currency conversion below.
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();

// A dispatch object that resolves no name and whose invoke returns an empty variant. It only
// serves as the object that dispatch variants carry.
class NoOp : public Dispatch {
  public:
    std::optional<DispId> getIdsOfNames(std::u16string_view) const override { return {}; }
    Variant invoke(DispId, unsigned, std::vector<Variant>&) override { return {}; }
};

// The argument is raw currency units, 10000 to one whole unit, as the cases show: cy(125000) reads
// as "12.5".
Variant cy(std::int64_t v) {
    return Variant(Currency{v});
}

// False when the read fails with a type mismatch.
template <class Read>
bool noThrow(Read read) {
    // Any exception other than AutomationError escapes and fails the test. A caught one must carry
    // the type-mismatch code.
    try {
        read();
        return true;
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.code(), hresult::kTypeMismatch);
        return false;
    }
}

TEST(Variant, BooleanTravelsAsMinusOneOrZero) {
    EXPECT_EQ(Variant(true).asVariantBool(), -1);
    EXPECT_EQ(Variant(false).asVariantBool(), 0);
    EXPECT_EQ(Variant(true).vt(), 11);
    // A word other than -1 from a careless caller is kept as sent and is true.
    const Variant one = Variant::fromBoolWord(1);
    // fromBoolWord keeps the word 1 as given. It reads as true, yet it compares unequal to
    // Variant(true), whose word is -1.
    EXPECT_EQ(one.asVariantBool(), 1);
    EXPECT_TRUE(one.asBool());
    EXPECT_NE(one, Variant(true));
}

TEST(Variant, StrictReadsRefuseOtherTypes) {
    // An integer is not silently read as a boolean or an amount.
    for (const Variant& v : {Variant(), Variant(1), Variant(u"1"), cy(10000)}) {
        SCOPED_TRACE(testing::PrintToString(v));
        const VarType t = v.type();
        // Each strict read succeeds only for its own type, so the empty variant fails all four.
        EXPECT_EQ(t == VarType::Bool, noThrow([&] { v.asBool(); }));
        EXPECT_EQ(t == VarType::Cy, noThrow([&] { v.asCurrency(); }));
        EXPECT_EQ(t == VarType::I4, noThrow([&] { v.asInt(); }));
        EXPECT_EQ(t == VarType::BStr, noThrow([&] { v.asString(); }));
    }
}

TEST(Variant, ReferenceReadsAndWritesTheCallersVariant) {
    Variant target(5);
    const Variant ref = Variant::byRef(target);
    EXPECT_TRUE(ref.isByRef());
    // A reference reports the by-reference flag combined with the target's type tag, here that of
    // the integer 5.
    EXPECT_EQ(ref.vt(), kVtByRef | 3);
    EXPECT_EQ(ref.asInt(), 5);

    // A copy, and a reference to the reference, still reach the same variant.
    const Variant copy = ref;
    Variant refVar = ref;
    const Variant refToRef = Variant::byRef(refVar);
    // Storing through the reference to refVar passes on to target two levels down. The copy made
    // earlier then also reads 7, since it refers to the same target.
    refToRef.store(Variant(7));
    EXPECT_EQ(target, Variant(7));
    EXPECT_EQ(copy.asInt(), 7);

    // The callee writes through a typed pointer: the caller's type stays.
    ref.store(Variant(u" 12 "));
    EXPECT_EQ(target, Variant(12));
    ref.store(Variant(true));
    EXPECT_EQ(target, Variant(-1));
    EXPECT_THROW(ref.store(Variant(u"twelve")), AutomationError);
    EXPECT_EQ(target, Variant(-1));

    // An empty variant takes what is written as it is.
    Variant empty;
    // An empty target has no type to keep, so it takes the string as written.
    Variant::byRef(empty).store(Variant(u"text"));
    EXPECT_EQ(empty, Variant(u"text"));

    // target() and store() need a reference; on a plain value both throw.
    EXPECT_THROW(Variant(3).target(), AutomationError);
    EXPECT_THROW(Variant(3).store(Variant(4)), AutomationError);
}

// One row of the coercion table: the source value, the type asked for and the expected result.
struct Conversion {
    Variant from;
    VarType to;
    Variant expected;
};

TEST(Variant, CoercesAsAutomationDoes) {
    // Half-to-even examples: cy(25000) is 2.5 and goes to 2, cy(35000) is 3.5 and goes to 4, and
    // cy(-15000) is -1.5 and goes to -2. Text "0.00015" is 1.5 units and becomes cy(2), while
    // "0.00005" is 0.5 units and becomes cy(0).
    const Conversion cases[] = {
        {Variant(), VarType::I4, Variant(0)},
        {Variant(), VarType::Bool, Variant(false)},
        {Variant(), VarType::BStr, Variant(u"")},
        {Variant(), VarType::Cy, cy(0)},
        {Variant(7), VarType::Bool, Variant(true)},
        {Variant(0), VarType::Bool, Variant(false)},
        {Variant(true), VarType::I4, Variant(-1)},
        {Variant(true), VarType::Cy, cy(-10000)},
        {Variant(true), VarType::BStr, Variant(u"-1")},
        {Variant(false), VarType::BStr, Variant(u"0")},
        {Variant(-5), VarType::Cy, cy(-50000)},
        {Variant(kI32Min), VarType::BStr, Variant(u"-2147483648")},
        {cy(1), VarType::Bool, Variant(true)},
        // Currency to integer rounds half to even.
        {cy(25000), VarType::I4, Variant(2)},
        {cy(35000), VarType::I4, Variant(4)},
        {cy(25001), VarType::I4, Variant(3)},
        {cy(-25000), VarType::I4, Variant(-2)},
        {cy(-15000), VarType::I4, Variant(-2)},
        {cy(-14999), VarType::I4, Variant(-1)},
        {cy(125000), VarType::BStr, Variant(u"12.5")},
        {cy(1), VarType::BStr, Variant(u"0.0001")},
        {cy(-10000), VarType::BStr, Variant(u"-1")},
        {cy(-1), VarType::BStr, Variant(u"-0.0001")},
        {cy(kI64Min), VarType::BStr, Variant(u"-922337203685477.5808")},
        {Variant(u" 42 "), VarType::I4, Variant(42)},
        {Variant(u"+3"), VarType::I4, Variant(3)},
        {Variant(u"-7"), VarType::I4, Variant(-7)},
        {Variant(u"2.5"), VarType::I4, Variant(2)},
        {Variant(u"3.5"), VarType::I4, Variant(4)},
        {Variant(u"2.50001"), VarType::I4, Variant(3)},
        {Variant(u".9"), VarType::I4, Variant(1)},
        {Variant(u"2147483647"), VarType::I4, Variant(kI32Max)},
        {Variant(u"-2147483648"), VarType::I4, Variant(kI32Min)},
        {Variant(u"12.34"), VarType::Cy, cy(123400)},
        {Variant(u"0.00005"), VarType::Cy, cy(0)},
        {Variant(u"0.00015"), VarType::Cy, cy(2)},
        {Variant(u"-1.23456"), VarType::Cy, cy(-12346)},
        {Variant(u"922337203685477.5807"), VarType::Cy, cy(kI64Max)},
        {Variant(u"-922337203685477.5808"), VarType::Cy, cy(kI64Min)},
        {Variant(u"True"), VarType::Bool, Variant(true)},
        {Variant(u" FALSE"), VarType::Bool, Variant(false)},
        {Variant(u"0"), VarType::Bool, Variant(false)},
        {Variant(u"0.00001"), VarType::Bool, Variant(true)},
        {Variant(u"x"), VarType::Empty, Variant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from) + " to " +
                     std::to_string(static_cast<int>(c.to)));
        const Variant got = coerce(c.from, c.to);
        EXPECT_EQ(got, c.expected);
        // A coerced result is always a plain value, even when the source was a reference.
        EXPECT_FALSE(got.isByRef());
        // Through a reference the referenced value converts the same way.
        Variant held = c.from;
        EXPECT_EQ(coerce(Variant::byRef(held), c.to), c.expected);
    }
}

TEST(Variant, RefusedConversionsSayWhy) {
    auto dispatch = std::make_shared<NoOp>();
    // Overflow is kept apart from mismatch. "-2147483648.6" rounds to -2147483649, below the int32
    // range. kI32Max * 10000 + 5000 units is 2147483647.5, which rounds half to even up to
    // 2147483648. "922337203685477.5808" is one unit above kI64Max.
    const struct {
        Variant from;
        VarType to;
        HResult code;
    } cases[] = {
        {Variant(u"abc"), VarType::I4, hresult::kTypeMismatch},
        {Variant(u""), VarType::I4, hresult::kTypeMismatch},
        {Variant(u" - "), VarType::I4, hresult::kTypeMismatch},
        {Variant(u"1.2.3"), VarType::Cy, hresult::kTypeMismatch},
        {Variant(u"1,5"), VarType::Cy, hresult::kTypeMismatch},
        {Variant(u"maybe"), VarType::Bool, hresult::kTypeMismatch},
        {Variant(u"2147483648"), VarType::I4, hresult::kOverflow},
        {Variant(u"-2147483648.6"), VarType::I4, hresult::kOverflow},
        {Variant(u"922337203685477.5808"), VarType::Cy, hresult::kOverflow},
        {Variant(u"99999999999999999999999"), VarType::Cy, hresult::kOverflow},
        {cy(std::int64_t{kI32Max} * 10000 + 5000), VarType::I4, hresult::kOverflow},
        {Variant(), VarType::Dispatch, hresult::kTypeMismatch},
        {Variant(1), VarType::Dispatch, hresult::kTypeMismatch},
        {Variant(std::shared_ptr<Dispatch>(dispatch)), VarType::I4, hresult::kTypeMismatch},
        {Variant(std::shared_ptr<Dispatch>(dispatch)), VarType::BStr, hresult::kTypeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from));
        // Reaching ADD_FAILURE means the conversion was accepted; a refusal must carry the code
        // given in its row.
        try {
            coerce(c.from, c.to);
            ADD_FAILURE() << "converted";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
        }
    }
}

// The refused text is quoted in the message as UTF-8 a person can read: cut
// at a whole character once 60 bytes are reached, never mid-pair, and an
// unpaired surrogate shown as U+FFFD rather than as bytes no tool decodes.
TEST(Variant, RefusedTextIsQuotedAsValidUtf8) {
    // 40 characters of two bytes each are 80 bytes. The quote stops at 60 bytes, which is exactly
    // 30 whole characters.
    const std::u16string cyrillic(40, u'\u0416');  // two bytes each
    // The 59 'x' bytes stay below 60, so the first emoji is kept whole and reaches 63 bytes. The
    // second emoji is dropped.
    const std::u16string pairs = std::u16string(59, u'x') + u"\U0001F600\U0001F600";
    const struct {
        std::u16string text;
        std::string quoted;
    } cases[] = {
        {u"soon", "soon"},
        {std::u16string(70, u'a'), std::string(60, 'a')},
        {cyrillic,
         [] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += "\xD0\x96";
             return s;
         }()},
        {pairs, std::string(59, 'x') + "\xF0\x9F\x98\x80"},
        {std::u16string{u'a', char16_t{0xD800}, u'b'},
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& c : cases) {
        try {
            coerce(Variant(c.text), VarType::I4);
            ADD_FAILURE() << "converted";
        } catch (const AutomationError& e) {
            EXPECT_EQ(std::string(e.what()), "type mismatch: \"" + c.quoted + "\" is not a number");
        }
    }
}

TEST(Variant, CurrencyIsExactBeyondFloatingPrecision) {
    // 2^53 + 1 units has no exact double; a detour through floating point
    // would change the last digit.
    for (std::int64_t units : {std::int64_t{9007199254740993}, kI64Max, kI64Min, std::int64_t{-1},
                               std::int64_t{100000001}}) {
        // Each value goes to text and back, and must come back to the same unit count, including
        // both int64 extremes.
        const Variant text = coerce(cy(units), VarType::BStr);
        EXPECT_EQ(coerce(text, VarType::Cy), cy(units)) << testing::PrintToString(text);
    }
}

TEST(Variant, DispatchReferenceIsShared) {
    auto object = std::make_shared<NoOp>();
    const Variant v{std::shared_ptr<Dispatch>(object)};
    EXPECT_EQ(v.asDispatch().get(), object.get());
    // The variant shares the object rather than copying it: the test's pointer and the variant
    // make two owners.
    EXPECT_EQ(object.use_count(), 2);
    EXPECT_EQ(coerce(v, VarType::Dispatch), v);
    // A null dispatch pointer still yields a variant of dispatch type.
    EXPECT_EQ(Variant(std::shared_ptr<Dispatch>()).type(), VarType::Dispatch);
}

}  // namespace
}  // namespace zirok::platform
