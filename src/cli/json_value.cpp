#include "cli/json_value.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zarn {
namespace {

constexpr int max_depth = 64;
// Each value takes about 90 bytes however short its text ("[]," is three),
// so their number is bounded rather than the text's length alone: a
// manifest of 65,536 groups with their frames and properties needs well
// under this.
constexpr size_t max_values = size_t{3} << 20;

class json_parser {
  public:
    explicit json_parser(const std::string &text) : s_(text) {}

    bool parse(json_value &out)
    {
        skip_blanks();
        if (!value(out, 0))
            return false;
        skip_blanks();
        if (at_ < s_.size())
            return fail("text after the end of the value");
        return true;
    }
    std::string error;

  private:
    const std::string &s_;
    size_t at_ = 0;
    size_t values_ = 0;

    bool fail(const std::string &what)
    {
        if (error.empty())
            error = what + " at byte " + std::to_string(at_ + 1);
        return false;
    }
    void skip_blanks()
    {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    bool literal(const char *word)
    {
        size_t n = std::char_traits<char>::length(word);
        if (s_.compare(at_, n, word) != 0)
            return fail("unexpected text");
        at_ += n;
        return true;
    }

    bool value(json_value &out, int depth)
    {
        if (depth > max_depth)
            return fail("nesting deeper than 64 levels");
        if (++values_ > max_values)
            return fail("more than 3,145,728 values");
        if (at_ >= s_.size())
            return fail("the text ends where a value should be");
        char c = s_[at_];
        switch (c) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        case '"': out.kind = json_value::string; return string(out.text);
        case 't':
            out.kind = json_value::boolean;
            out.flag = true;
            return literal("true");
        case 'f': out.kind = json_value::boolean; return literal("false");
        case 'n': out.kind = json_value::null; return literal("null");
        default: return number(out);
        }
    }

    bool object(json_value &out, int depth)
    {
        out.kind = json_value::object;
        ++at_;
        skip_blanks();
        if (at_ < s_.size() && s_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            skip_blanks();
            std::string name;
            if (at_ >= s_.size() || s_[at_] != '"')
                return fail("a member name should be here");
            if (!string(name))
                return false;
            skip_blanks();
            if (at_ >= s_.size() || s_[at_] != ':')
                return fail("\":\" should follow a member name");
            ++at_;
            skip_blanks();
            out.members.push_back({std::move(name), json_value{}});
            if (!value(out.members.back().value, depth + 1))
                return false;
            skip_blanks();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("\",\" or \"}\" should be here");
        }
    }

    bool array(json_value &out, int depth)
    {
        out.kind = json_value::array;
        ++at_;
        skip_blanks();
        if (at_ < s_.size() && s_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            skip_blanks();
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1))
                return false;
            skip_blanks();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("\",\" or \"]\" should be here");
        }
    }

    bool hex4(uint32_t &code)
    {
        if (at_ + 4 > s_.size())
            return fail("a \\u escape is cut short");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[at_++];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0)
                return fail("a \\u escape needs four hexadecimal digits");
            code = code << 4 | static_cast<uint32_t>(digit);
        }
        return true;
    }

    static void put_utf8(std::string &out, uint32_t code)
    {
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }

    bool string(std::string &out)
    {
        ++at_; // the opening quote
        for (;;) {
            if (at_ >= s_.size())
                return fail("a string is not closed");
            auto c = static_cast<unsigned char>(s_[at_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return fail("a control character inside a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= s_.size())
                return fail("a string is not closed");
            char e = s_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code = 0;
                if (!hex4(code))
                    return false;
                if (code == 0)
                    return fail("a string holds a NUL character");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    uint32_t low = 0;
                    if (at_ + 2 > s_.size() || s_[at_] != '\\' || s_[at_ + 1] != 'u')
                        return fail("a lone surrogate in a \\u escape");
                    at_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return fail("a lone surrogate in a \\u escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return fail("a lone surrogate in a \\u escape");
                }
                if (code < 0x100)
                    out += static_cast<char>(code);
                else
                    put_utf8(out, code);
                break;
            }
            default: return fail("an unknown escape in a string");
            }
        }
    }

    bool number(json_value &out)
    {
        size_t start = at_;
        if (at_ < s_.size() && s_[at_] == '-')
            ++at_;
        size_t digits = at_;
        while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])))
            ++at_;
        if (at_ == digits)
            return fail("unexpected text");
        if (at_ < s_.size() && s_[at_] == '.') {
            ++at_;
            size_t fraction = at_;
            while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])))
                ++at_;
            if (at_ == fraction)
                return fail("a number has no digits after its point");
        }
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-'))
                ++at_;
            size_t exponent = at_;
            while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])))
                ++at_;
            if (at_ == exponent)
                return fail("a number has no digits in its exponent");
        }
        out.kind = json_value::number;
        out.text = s_.substr(start, at_ - start);
        return true;
    }
};

} // namespace

const json_value *json_value::find(const std::string &name) const
{
    for (const auto &member : members)
        if (member.name == name)
            return &member.value;
    return nullptr;
}

std::optional<int32_t> json_value::as_int32() const
{
    if (kind != number || text.find_first_of(".eE") != std::string::npos)
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end || n < INT32_MIN || n > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(n);
}

std::optional<double> json_value::as_double() const
{
    if (kind != number)
        return std::nullopt;
    double d = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<json_value> parse_json(const std::string &text, std::string &error)
{
    json_parser parser(text);
    json_value out;
    if (!parser.parse(out)) {
        error = parser.error;
        return std::nullopt;
    }
    return out;
}

} // namespace zarn
