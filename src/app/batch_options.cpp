/*
 * Turns command-line arguments into one BatchOptions record, or into a usage error with its
 * message. parse_batch_options walks the arguments and hands each option to Parser, whose methods
 * check the value and write it straight into the record; the record's action also stops the walk
 * at an error. Flags are settled in two stages: labels get their number during parsing, while
 * names keep flag at -1 until resolve_flag_names compares them with the names read from FLAGS.BBS.
 * A caller therefore parses first, asks needs_flag_names, and resolves before using the flag
 * numbers.
 */
#include "app/batch_options.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "data/table/users.hpp"
#include "kit/cp437.hpp"

namespace {

enum class Takes { nothing, value };

struct OptionSpec {
    const char* name;
    Takes takes;
};

// An entry here only makes the option recognised. Parser::option needs a line for the same name,
// or the option is accepted and does nothing.
const OptionSpec OPTIONS[] = {
    {"--all", Takes::nothing},     {"--flag", Takes::value},     {"--no-flag", Takes::value},
    {"--level", Takes::value},     {"--name", Takes::value},     {"--set", Takes::value},
    {"--reset", Takes::value},     {"--security", Takes::value}, {"--list", Takes::nothing},
    {"--dry-run", Takes::nothing},
};

// The option an argument names, "--opt" or "--opt=value"; null when none.
const OptionSpec* option_of(std::string_view arg)
{
    // Without '=' the find gives npos and the whole argument is kept; "--level=5-9" is looked up
    // as "--level".
    const std::string_view name = arg.substr(0, arg.find('='));
    for (const OptionSpec& o : OPTIONS)
        if (name == o.name) return &o;
    return nullptr;
}

std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

std::string without_trailing_blanks(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return std::string(text.substr(0, end));
}

// A label A1 to D8 in either case: its flag, else -1.
int label_flag(std::string_view word)
{
    if (word.size() != 2) return -1;
    // Clearing bit 0x20 turns a to d into A to D, and no other character lands in that range. "c5"
    // gives 2 * 8 + 4 = 20; results run from 0 (A1) to 31 (D8).
    const char group = char(word[0] & ~0x20);
    if (group < 'A' || group > 'D' || word[1] < '1' || word[1] > '8') return -1;
    return (group - 'A') * 8 + (word[1] - '1');
}

// A decimal number of digits only, at most LEVEL_MAX; -1 when the text is not one, -2 when it is
// too large.
long level_number(std::string_view text)
{
    // Nine digits reach 999999999 at most, which fits a 32-bit long, so the loop cannot overflow.
    // No sign is accepted, which leaves the negative results free as failure codes.
    if (text.empty() || text.size() > 9) return text.empty() ? -1 : -2;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > LEVEL_MAX ? -2 : value;
}

// Writes through a reference, so options accepted before an error stay in the record; look at
// action before using the rest.
struct Parser {
    BatchOptions& out;
    bool utf8;

    bool fail(const std::string& why)
    {
        // The first error wins and later ones leave its message alone. The false result lets a
        // method report and leave in one return statement.
        if (out.action != BatchOptions::USAGE_ERROR) {
            out.action = BatchOptions::USAGE_ERROR;
            out.error = why;
        }
        return false;
    }

    bool flag_words(const std::string& option, std::string_view value, bool list, std::vector<FlagWord>& into)
    {
        // The body runs at least once, so an empty value is one empty piece and is refused. For
        // "A1,B2" (size 5) `at` goes 0, 3, 6 and the loop ends; for "A1," it stops at 3, equal to
        // the size, so one more empty piece is read and refused.
        std::size_t at = 0;
        do {
            // Without `list` a comma is part of the name, so --flag and --no-flag take one flag
            // per use.
            const std::size_t comma = list ? value.find(',', at) : std::string_view::npos;
            const std::string_view piece =
                value.substr(at, comma == std::string_view::npos ? comma : comma - at);
            FlagWord word;
            word.option = option;
            word.typed = without_trailing_blanks(piece);
            if (!cp437_from_text(without_trailing_blanks(piece), utf8, word.word))
                return fail(option + ": " + quoted(piece) + " has a character that code page 437 lacks");
            if (word.word.empty()) return fail(option + ": an empty flag");
            // A label wins over a name: "B2" means flag B2 even if another flag is called that in
            // FLAGS.BBS.
            word.flag = label_flag(word.word);
            into.push_back(word);
            at = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
        } while (at <= value.size());
        return true;
    }

    bool level(std::string_view value)
    {
        if (value.empty()) return fail("--level: an empty level");
        // Splits at the first dash; without one the text serves as both ends. "10" gives 10 to 10,
        // "10-" gives 10 to 32767, "-10" gives -32768 to 10. "1-2-3" leaves "2-3" as the second
        // end, which level_number refuses.
        const std::size_t dash = value.find('-');
        const std::string_view first = value.substr(0, dash);
        const std::string_view second = dash == std::string_view::npos ? first : value.substr(dash + 1);
        if (dash != std::string_view::npos && first.empty() && second.empty())
            return fail("--level: " + quoted(value) + " is not N, N-M, N- or -M");
        // An open end is open: a stored level outside 0 to 32000 is at least N, or at most M.
        LevelRange range{INT16_MIN, INT16_MAX};
        for (int side = 0; side < 2; ++side) {
            const std::string_view text = side == 0 ? first : second;
            if (text.empty()) continue;
            const long number = level_number(text);
            if (number == -1) return fail("--level: " + quoted(value) + " is not N, N-M, N- or -M");
            if (number == -2)
                return fail("--level: " + std::string(text) + " is outside " + std::to_string(LEVEL_MIN) +
                            " to " + std::to_string(LEVEL_MAX));
            (side == 0 ? range.low : range.high) = int(number);
        }
        if (range.low > range.high)
            return fail("--level: " + quoted(value) + " holds no level (" + std::to_string(range.low) +
                        " is above " + std::to_string(range.high) + ")");
        out.levels.push_back(range);
        return true;
    }

    bool security(std::string_view value)
    {
        if (out.security_given) return fail("--security: given twice; give one change of the level");
        // The sign comes off before level_number sees the text: "-10" is read as 10 and stored as
        // relative -10, while "10" is stored as not relative. An empty value fails as -1, so
        // value[0] further down is not read on empty text.
        const bool relative = !value.empty() && (value[0] == '+' || value[0] == '-');
        const long number = level_number(relative ? value.substr(1) : value);
        if (number == -1) return fail("--security: " + quoted(value) + " is not N, +N or -N");
        if (number == -2)
            return fail("--security: " + std::string(value) + " is outside " + std::to_string(LEVEL_MIN) +
                        " to " + std::to_string(LEVEL_MAX));
        out.security_given = true;
        out.security = {true, relative, value[0] == '-' ? -number : number};
        return true;
    }

    bool text(std::string_view value)
    {
        // Nothing is trimmed here, unlike in flag_words, so trailing blanks stay part of the text.
        std::string text;
        if (!cp437_from_text(value, utf8, text))
            return fail("--name: " + quoted(value) + " has a character that code page 437 lacks");
        if (text.empty()) return fail("--name: an empty text");
        out.names.push_back(text);
        return true;
    }

    bool option(const OptionSpec& known, std::string_view value)
    {
        // The result may be ignored, as parse_batch_options does, because fail has already
        // recorded the error in action.
        const std::string name = known.name;
        if (name == "--flag") return flag_words(name, value, false, out.flag_set);
        if (name == "--no-flag") return flag_words(name, value, false, out.flag_clear);
        if (name == "--set") return flag_words(name, value, true, out.set);
        if (name == "--reset") return flag_words(name, value, true, out.reset);
        if (name == "--level") return level(value);
        if (name == "--security") return security(value);
        if (name == "--name") return text(value);
        if (name == "--all") out.all = true;
        if (name == "--list") out.list = true;
        if (name == "--dry-run") out.dry_run = true;
        return true;
    }
};

// Listing and changes do not count as a selection, so "--set A1" alone ends in a usage error.
bool selects(const BatchOptions& o)
{
    return o.all || !o.flag_set.empty() || !o.flag_clear.empty() || !o.levels.empty() || !o.names.empty();
}

}  // namespace

bool batch_requested(const std::vector<std::string>& args)
{
    // Help, version and read-only are not in OPTIONS, so on their own they do not ask for a batch
    // run.
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (option_of(arg) != nullptr) return true;
    }
    return false;
}

bool batch_changes(const BatchOptions& options)
{
    return !options.set.empty() || !options.reset.empty() || options.security_given;
}

BatchOptions parse_batch_options(const std::vector<std::string>& args, bool utf8)
{
    BatchOptions out;
    Parser p{out, utf8};
    bool help = false, version = false, options_end = false;
    int folders = 0;
    for (std::size_t k = 0; k < args.size() && out.action != BatchOptions::USAGE_ERROR; ++k) {
        const std::string& arg = args[k];
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && (arg == "-h" || arg == "--help")) {
            help = true;
        } else if (!options_end && arg == "--version") {
            version = true;
        } else if (!options_end && (arg == "-r" || arg == "--read-only")) {
            out.read_only = true;
        } else if (const OptionSpec* known = options_end ? nullptr : option_of(arg)) {
            const std::size_t equals = arg.find('=');
            if (known->takes == Takes::nothing) {
                if (equals != std::string::npos) p.fail(std::string(known->name) + " takes no value");
                else p.option(*known, {});
            } else if (equals != std::string::npos) {
                p.option(*known, std::string_view(arg).substr(equals + 1));
            } else if (k + 1 < args.size()) {
                // The next argument is taken whatever it looks like. That makes "--security -10"
                // work, and "--level --all" fails as a bad level.
                p.option(*known, args[++k]);
            } else {
                p.fail(std::string(known->name) + " needs a value");
            }
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to get here and is taken as the folder name.
            p.fail("unknown option " + quoted(arg));
        } else if (arg.empty()) {
            p.fail("an empty folder name");
        } else if (++folders > 1) {
            p.fail("one folder at most: " + quoted(out.dir) + " and " + quoted(arg));
        } else {
            out.dir = arg;
        }
    }
    // Help and version wait until the walk is over, so a wrong argument on either side of them
    // still gives its error. Both skip the selection check, and help wins over version.
    if (out.action == BatchOptions::USAGE_ERROR) return out;
    if (help) out.action = BatchOptions::HELP;
    else if (version) out.action = BatchOptions::VERSION;
    else if (!selects(out))
        p.fail(std::string(batch_changes(out) ? "a change needs" : "nothing selected: give") +
               " a selection: --all, --flag, --no-flag, --level or --name");
    else if (out.read_only && batch_changes(out) && !out.dry_run)
        p.fail("-r: a read-only run writes nothing; give --dry-run to see the change");
    return out;
}

bool needs_flag_names(const BatchOptions& options)
{
    for (const auto* words : {&options.flag_set, &options.flag_clear, &options.set, &options.reset})
        for (const FlagWord& w : *words)
            if (w.flag < 0) return true;
    return false;
}

namespace {

bool same_name_folded(const std::string& word, const char* name)
{
    // Trailing blanks of the stored name do not count, matching the trimming in flag_words. An
    // unnamed flag shrinks to length 0 and cannot match, since flag_words refuses empty words.
    std::size_t length = std::strlen(name);
    while (length > 0 && name[length - 1] == ' ') --length;
    if (length != word.size()) return false;
    // Only A to Z are folded; accented letters of code page 437 must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    for (std::size_t k = 0; k < length; ++k)
        if (fold(word[k]) != fold(name[k])) return false;
    return true;
}

}  // namespace

bool resolve_flag_names(BatchOptions& options, const char (*names)[FLAG_NAME_SIZE], std::string& error)
{
    for (auto* words : {&options.flag_set, &options.flag_clear, &options.set, &options.reset}) {
        for (FlagWord& w : *words) {
            if (w.flag >= 0) continue;
            std::string found;
            // With null names the loop does not run, so a word still at -1 fails below.
            for (int i = 0; names != nullptr && i < FLAG_COUNT; ++i) {
                // One byte longer than the copy and zeroed, so strlen finds an end even when a
                // name fills all FLAG_NAME_MAX bytes.
                char name[FLAG_NAME_MAX + 1] = {};
                std::memcpy(name, names[i], FLAG_NAME_MAX);
                if (!same_name_folded(w.word, name)) continue;
                // The first match sets the number, but the search goes on to collect every
                // matching label for the message. A second match puts a comma into `found`, which
                // is the test for ambiguity. The word then keeps its first match, so the options
                // must not be used after a false result.
                if (w.flag < 0) w.flag = i;
                found += std::string(found.empty() ? "" : ", ") + flag_labels[i];
            }
            if (found.find(',') != std::string::npos) {
                error = w.option + ": " + quoted(w.typed) + " names more than one flag (" + found + ")";
                return false;
            }
            if (w.flag < 0) {
                error = w.option + ": no flag A1 to D8 or flag name " + quoted(w.typed) +
                        (names == nullptr ? " (there is no FLAGS.BBS)" : " in FLAGS.BBS");
                return false;
            }
        }
    }
    return true;
}
