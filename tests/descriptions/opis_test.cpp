// The description record: its 82 fields in declaration order with their capacities.
#include "descriptions/opis.h"

#include <gtest/gtest.h>

#include <set>

using namespace descriptions;

namespace {

// Each expected row holds one field's key as the files name it and the number of characters the
// field keeps.
struct FieldRow {
    const char* name;
    std::size_t capacity;
};

// Declaration order and capacity of every field, as the files and the dialog know them.
const FieldRow kFieldTable[] = {
    {"Iarl", 1}, {"Iart", 1}, {"Icms", 1}, {"Tyt", 62}, {"Icop", 15}, {"Crd", 10}, {"Icrp", 1},
    {"Idim", 1}, {"Idpi", 1}, {"Eng", 20}, {"Ignr", 1}, {"Key", 62},  {"Ilgt", 1}, {"Imed", 1},
    {"Inam", 1}, {"Iplt", 1}, {"Iprd", 1}, {"Isbj", 1}, {"Sft", 20},  {"Ishp", 1}, {"Isrc", 1},
    {"Isrf", 1}, {"Itch", 1}, {"Pta", 50}, {"Wyk", 50}, {"Sol", 40},  {"Kom", 60}, {"Aut", 60},
    {"Zak", 1},  {"Pro", 60}, {"Wyd", 60}, {"Rok", 4},  {"Kod", 11},  {"Bpm", 3},  {"Ktg", 9},
    {"Tmc", 20}, {"Tmi", 20}, {"Tmo", 20}, {"Gen", 20}, {"Era", 20},  {"Typ", 20}, {"Nas", 20},
    {"Ope", 1},  {"Nar", 3},  {"Jak", 2},  {"Tot", 9},  {"Int", 9},   {"Out", 9},  {"Mix", 11},
    {"NwP", 9},  {"NwK", 9},  {"FIn", 9},  {"FOu", 9},  {"LpP", 9},   {"LpK", 9},  {"FrP", 9},
    {"FrK", 9},  {"Prg", 60}, {"Obw", 2},  {"Dah", 1},  {"Arh", 1},   {"Dyr", 50}, {"Ork", 50},
    {"Cho", 50}, {"Wy2", 50}, {"Wy3", 50}, {"Ncd", 1},  {"Cas", 8},   {"Kat", 8},  {"Nad", 8},
    {"A1z", 9},  {"A2z", 9},  {"A3z", 9},  {"A4z", 9},  {"A5z", 9},   {"A6z", 9},  {"A1t", 8},
    {"A2t", 8},  {"A3t", 8},  {"A4t", 8},  {"A5t", 8},  {"A6t", 8},
};

// The names and capacities are matched to the table. The set of addresses also proves that no two
// entries of kOpisFields point at the same member, and the address comparison proves that the
// table follows the member layout.
TEST(OpisFields, EightyTwoFieldsInDeclarationOrderWithTheirCapacities) {
    ASSERT_EQ(std::size(kFieldTable), kOpisFieldCount);
    const OpisType o;
    std::set<const ShortText*> distinct;
    // kFieldTable and kOpisFields are indexed together. This relies on the size assertion above,
    // which stops the test on a mismatch instead of continuing.
    for (std::size_t i = 0; i < kOpisFieldCount; ++i) {
        EXPECT_STREQ(kOpisFields[i].Name, kFieldTable[i].name) << i;
        const ShortText& t = o.*kOpisFields[i].Member;
        EXPECT_EQ(t.capacity(), kFieldTable[i].capacity) << kFieldTable[i].name;
        distinct.insert(&t);
        // The table order is the order of the members in the record.
        if (i > 0) {
            const ShortText& before = o.*kOpisFields[i - 1].Member;
            // Members of one object with the same access are laid out at increasing addresses in
            // declaration order, so each field must lie after the one before it.
            EXPECT_LT(static_cast<const void*>(&before), static_cast<const void*>(&t))
                << kFieldTable[i].name;
        }
    }
    EXPECT_EQ(distinct.size(), kOpisFieldCount);
}

// Every field is assigned 100 characters, more than any capacity in the table (the largest is 62).
// Each read-back therefore shows the cut to exactly its capacity, for example Tyt keeps 62
// characters and Rok keeps 4.
TEST(OpisFields, AValueIsCutToItsFieldAndClearOpisEmptiesEveryField) {
    OpisType o;
    for (const OpisFieldInfo& f : kOpisFields) o.*f.Member = std::string(100, 'x');
    for (const FieldRow& row : kFieldTable) {
        // Looking each field up by its key also checks that FindOpisField knows every key in the
        // table.
        const OpisFieldInfo* f = FindOpisField(row.name);
        ASSERT_NE(f, nullptr) << row.name;
        EXPECT_EQ((o.*f->Member).str(), std::string(row.capacity, 'x')) << row.name;
    }
    // After the cut check, ClearOpis must leave every field empty, including ones that were filled
    // to capacity.
    ClearOpis(o);
    for (const OpisFieldInfo& f : kOpisFields) EXPECT_TRUE((o.*f.Member).empty()) << f.Name;
}

}  // namespace
