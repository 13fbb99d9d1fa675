// Finding a user by a part of the name: the search alone, over a small board in memory.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "data/table/users.hpp"
#include "editors/find_user.hpp"
#include "support/scenario.hpp"

namespace {

// A record whose name field holds `chars` after the length byte `length` (which need not be
// their number); every other byte, and the rest of the name field, from the seed.
Bytes named(const std::string& chars, int length, unsigned seed)
{
    Bytes r = make_record("", 10, 0, 0, 0, 0, seed);
    r[NAME_LENGTH_OFFSET] = uint8_t(length);
    for (size_t i = 0; i < chars.size(); ++i) r[NAME_OFFSET + i] = uint8_t(chars[i]);
    return r;
}
Bytes named(const std::string& name, unsigned seed) { return named(name, int(name.size()), seed); }

// 35 characters: the list shows "Bartholomew Featherstonehaug", the search sees all of it.
const std::string LONG_NAME = "Bartholomew Featherstonehaugh-Quinn";
static_assert(sizeof "Bartholomew Featherstonehaugh-Quinn" == 36);

enum User {
    // clang-format off
    ALICE, BOB, CAROL, DAVE, LONG, CONTROLS, NEGATIVE, OVERLONG, UMLAUT, FRANK, TOM, TICKS, EMPTY, LAST_USER = EMPTY,
    // clang-format on
};

Bytes board()
{
    return join_records({
        named("Alice Smith", 1), named("Bob Jones", 2), named("Carol SMITHERS", 3), named("Dave Brown", 4),
        named(LONG_NAME, 5),
        named(std::string("Eve\x07Ng\x00Quux\x1b", 12), 6),  // a bell, a zero byte and an Esc inside
        named("Hidden Wilma", 0xA0, 7),                      // a length byte of 128 or more: no name
        named("Overlong Name Held To Thirty-Five Characters", 45, 8),
        named("M\x81ller Gr\x9An", 9),                       // ü and Ü in code page 437
        named("Frank smith", 10), named("TomThumb", 3, 11),  // "Tom", then leftover bytes
        named("O`Neil [SysOp]", 12),                         // ` and [ beside @ and {
        named("Nobody", 0, 13),                              // length 0
    });
}

struct Case {
    const char* what;
    int current;
    std::string text;
    int found;
};

const Case CASES[] = {
    {"a match after the current user", ALICE, "jones", BOB},
    {"the first match after the current user, not a later one", ALICE, "smith", CAROL},
    {"the next match after a match", CAROL, "smith", FRANK},
    {"past the last user round to the first", FRANK, "smith", ALICE},
    {"a match only before the current user", FRANK, "bob", BOB},
    {"from the last user round to the first", LAST_USER, "alice", ALICE},
    {"the current user the only match: found again", DAVE, "brown", DAVE},
    {"the current user the only match, as the last but one", FRANK, "frank", FRANK},
    {"upper case text, mixed case name", DAVE, "ALICE SMITH", ALICE},
    {"lower case text, upper case name", ALICE, "smithers", CAROL},
    {"mixed case both ways", ALICE, "cArOl sMiTh", CAROL},
    {"the whole name", ALICE, "Dave Brown", DAVE},
    {"one character", ALICE, "w", DAVE},
    {"beyond the 27 characters shown", ALICE, "haugh-quinn", LONG},
    {"the whole 35 characters", ALICE, "bartholomew featherstonehaugh-quinn", LONG},
    {"one character more than the name", ALICE, "bartholomew featherstonehaugh-quinnx", -1},
    {"a text longer than any held name", ALICE, std::string(36, 'a'), -1},
    {"up to the 35th character of a longer name", ALICE, "five c", OVERLONG},
    {"nothing past the 35th character", ALICE, "five ch", -1},
    {"a text next to a bell byte", ALICE, "ng", CONTROLS},
    {"a text after a zero byte in the name", ALICE, "quux", CONTROLS},
    {"the bytes round a zero byte", ALICE, std::string("ng\x00qu", 5), CONTROLS},
    {"a control byte itself", ALICE, "\x1b", CONTROLS},
    {"a blank does not match a bell", ALICE, "eve ng", -1},
    {"a length byte of 128 or more holds no name", ALICE, "wilma", -1},
    {"nothing past the length byte", ALICE, "thumb", -1},
    {"across the end of the held name", ALICE, "tomt", -1},
    {"within the held name", ALICE, "TOM", TOM},
    {"a byte of 128 or more only matches itself", ALICE, "m\x81ller", UMLAUT},
    {"\x81 and \x9A are not one letter in two cases", ALICE, "m\x9Aller", -1},
    {"upper case ASCII next to a byte of 128 or more", ALICE, "GR\x9AN", UMLAUT},
    {"only letters fold: @ is not `", ALICE, "@", -1},
    {"[ is not {", ALICE, "{", -1},
    {"` and [ match themselves", ALICE, "o`neil [", TICKS},
    {"empty text finds nobody", ALICE, "", -1},
    {"no match anywhere", DAVE, "zebedee", -1},
};

TEST(FindUser, FirstMatchGoingForwardRoundTheBoard)
{
    const Bytes table = board();
    ASSERT_EQ(table.size(), size_t(LAST_USER + 1) * USER_RECORD_SIZE);
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_user(table.data(), LAST_USER, c.current, c.text), c.found);
    }
}

// The name field as the list shows it stops at 27 characters; a name the list shows as empty
// is still a record, and a search never reads a byte outside the records it is given.
TEST(FindUser, BoardsOfOneUserAndTheEdges)
{
    struct Edge {
        const char* what;
        std::vector<Bytes> records;
        int current;
        std::string text;
        int found;
    } cases[] = {
        {"one user, the current one", {named("Solo", 1)}, 0, "solo", 0},
        {"one user, no match", {named("Solo", 1)}, 0, "duo", -1},
        {"a current user before the first searches from the first",
         {named("A", 1), named("B", 2)},
         -1,
         "a",
         0},
        {"a current user past the last searches the whole board", {named("A", 1), named("B", 2)}, 5, "b", 1},
        {"the first of two equal names after the current one",
         {named("Twin", 1), named("Twin", 2), named("X", 3)},
         2,
         "twin",
         0},
    };
    for (const Edge& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the records, so that a read past the last one shows under the address sanitizer.
        const Bytes joined = join_records(c.records);
        std::vector<uint8_t> exact(joined.begin(), joined.end());
        EXPECT_EQ(find_user(exact.data(), int(c.records.size()) - 1, c.current, c.text), c.found);
    }
}

// A long board: the first match is the one a plain loop over the records finds.
TEST(FindUser, AgreesWithAPlainLoopOverEveryStartingUser)
{
    std::vector<Bytes> records;
    const char* const parts[] = {"Ann", "Lee", "Kim", "Max", "Zoe", "Sam"};
    for (int i = 0; i < 300; ++i) {
        std::string name = std::string(parts[i % 6]) + " " + parts[(i / 6) % 6] + (i % 7 == 0 ? " Jr" : "");
        records.push_back(named(name, unsigned(i)));
    }
    const Bytes table = join_records(records);
    const int last = int(records.size()) - 1;
    auto plain = [&](int current, const std::string& lower) {
        for (int step = 1; step <= last + 1; ++step) {
            const int i = (current + step) % (last + 1);
            std::string name(reinterpret_cast<const char*>(&records[size_t(i)][1]), records[size_t(i)][0]);
            for (char& ch : name) ch = char(std::tolower(uint8_t(ch)));
            if (name.find(lower) != std::string::npos) return i;
        }
        return -1;
    };
    for (const char* text : {"kim max", "zoe zoe jr", "sam", "e l", "jr", "ann ann", "nobody"})
        for (int current = 0; current <= last; current += 7) {
            SCOPED_TRACE(std::string(text) + " from " + std::to_string(current));
            std::string upper = text;
            for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
            EXPECT_EQ(find_user(table.data(), last, current, upper), plain(current, text));
        }
}

}  // namespace
