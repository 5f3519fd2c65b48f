/*
 * Turns UTF-8 text into the bytes of one page's encoding, character by character, falling back to
 * decimal references. The constructor opens the converters that a declared encoding needs; a UTF-8
 * or undeclared page opens none. Encode decodes the text and hands each character to Append, which
 * asks AppendDeclared for bytes on a declared page. Those bytes are kept only if converting them
 * back gives the same character, so a failed or lossy conversion ends as a reference.
 */
#include "tagging/PageCharset.h"

#include "fileio/Windows1252.h"
#include "tagging/Utf8.h"

#include <array>
#include <cstdint>
#include <iconv.h>
#include <optional>
#include <utility>

namespace pagewright {

namespace {

// The system converter's names for the encodings of the table of labels that it can write. The
// two stateful ones (ISO-2022-JP, and "replacement", which reads every page as one U+FFFD) have
// none: only references are sure there.
constexpr std::array<std::pair<std::string_view, const char*>, 36> kConverterNames = {{
    {"big5", "BIG5-HKSCS"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "CP949"},
    {"gb18030", "GB18030"},
    {"gbk", "GBK"},
    {"ibm866", "IBM866"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"macintosh", "MACINTOSH"},
    {"shift_jis", "WINDOWS-31J"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"windows-874", "WINDOWS-874"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"iso-2022-jp", nullptr},
    {"replacement", nullptr},
    {"windows-1252", nullptr},
}};

// Null both for a name the table lacks and for one listed without a converter; the constructor
// treats the two alike and opens no page converters.
const char* ConverterName(std::string_view encoding) {
    for (const auto& [name, converter] : kConverterNames) {
        if (name == encoding) {
            return converter;
        }
    }
    return nullptr;
}

} // namespace

// One direction of the system's converter, its state reset for every text.
class PageCharset::Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Opened()) {
            iconv_close(cd_);
        }
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Opened() const { return cd_ != Failed(); }

    // `in` converted whole and exactly, or none.
    std::optional<std::string> Convert(std::string_view in) const {
        if (!Opened()) {
            return std::nullopt;
        }
        std::string input(in);
        // Room for a single character: longer output makes iconv fail, and the result is none. The
        // input is copied above because iconv takes a non-const pointer.
        std::array<char, 32> output{};
        char* inAt = input.data();
        std::size_t inLeft = input.size();
        char* outAt = output.data();
        std::size_t outLeft = output.size();
        // Clears any shift state that an earlier call, perhaps one that failed midway, left in the
        // shared descriptor.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t irreversible = iconv(cd_, &inAt, &inLeft, &outAt, &outLeft);
        // A stateful encoding goes back to its first state at the end.
        const std::size_t flushed = iconv(cd_, nullptr, nullptr, &outAt, &outLeft);
        // iconv returns -1 on an error and otherwise the number of characters it could only
        // approximate, so anything but 0 means the text would not come back the same.
        if (irreversible != 0 || flushed == static_cast<std::size_t>(-1) || inLeft != 0) {
            return std::nullopt;
        }
        return std::string(output.data(), static_cast<std::size_t>(outAt - output.data()));
    }

private:
    static iconv_t Failed() {
        return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); // NOLINT
    }

    iconv_t cd_;
};

PageCharset::PageCharset(const EncodingFound& page) : encoding_(page.encoding) {
    if (encoding_ != PageEncoding::Declared) {
        return;
    }
    windows1252_ = page.name == "windows-1252";
    // Windows-1252 goes through the project's own table, so only the label's converter is opened
    // for it.
    if (!windows1252_) {
        if (const char* name = ConverterName(page.name)) {
            toPage_ = std::make_unique<Converter>(name, "UTF-8");
            fromPage_ = std::make_unique<Converter>("UTF-8", name);
        }
    }
    // The label the new page declares, which the next tagging finds.
    fromLabel_ = std::make_unique<Converter>("UTF-8", LabelToDeclare(page).c_str());
}

// Defined here, where Converter is complete, as unique_ptr needs in order to delete it.
PageCharset::~PageCharset() = default;

bool PageCharset::AppendDeclared(std::string& out, char32_t c) const {
    std::string character;
    AppendUtf8(character, c);
    std::optional<std::string> bytes;
    // The euro sign, U+20AC, gets byte 0x80, which differs from its number, and passes; U+0081
    // gets 0x81, its own number within 0x80 to 0x9F, and is refused.
    if (windows1252_) {
        // The five bytes the code page leaves unassigned stand for controls, never written.
        if (const std::optional<unsigned char> byte = Windows1252Byte(c);
            byte && Windows1252Character(*byte) == c && (c < 0x80 || c >= 0xA0 || *byte != c)) {
            bytes = std::string(1, static_cast<char>(*byte));
        }
    } else if (toPage_) {
        bytes = toPage_->Convert(character);
        if (bytes && fromPage_->Convert(*bytes) != character) {
            bytes.reset();
        }
    }
    // An empty result never equals the character, so a label iconv does not know refuses
    // everything here. With the label iso-8859-1 the euro's 0x80 reads back as U+0080, and Append
    // writes "&#8364;" instead.
    if (!bytes || fromLabel_->Convert(*bytes) != character) {
        return false;
    }
    out += *bytes;
    return true;
}

void PageCharset::Append(std::string& out, char32_t c) const {
    // ASCII skips every converter and check, and is written as its own byte whatever the encoding.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (encoding_ == PageEncoding::Utf8) {
        AppendUtf8(out, c);
    } else if (encoding_ != PageEncoding::Declared || !AppendDeclared(out, c)) {
        AppendCharacterReference(out, c);
    }
}

std::string PageCharset::Encode(std::string_view text) const {
    std::string out;
    // Only a first guess: a reference can be longer than the UTF-8 it replaces, and the string
    // then grows.
    out.reserve(text.size());
    for (const char32_t c : DecodeUtf8(text)) {
        Append(out, c);
    }
    return out;
}

} // namespace pagewright
