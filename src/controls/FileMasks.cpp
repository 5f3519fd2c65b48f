/*
 * Matches file names against wildcard masks, both case-folded first. A mask is tried as written,
 * then by two looser rules, for names without an extension and for long extensions. MaskList folds
 * its masks once, and a name passes when any of them matches.
 */
#include "controls/FileMasks.h"

#include <algorithm>

namespace pagewright {

namespace {

// Wildcard match of case-folded texts.
bool WildcardMatch(QStringView text, QStringView mask) {
    // The common mask, "*.htm": the end of the text alone decides.
    if (mask.size() > 1 && mask[0] == u'*' && !mask.sliced(1).contains(u'*') &&
        !mask.sliced(1).contains(u'?')) {
        return text.endsWith(mask.sliced(1));
    }
    qsizetype t = 0;
    qsizetype m = 0;
    // These mark the last "*" met and where its run ends: on a mismatch the run grows by one
    // character and matching resumes behind the star. "a*b?" on "abxbc" first tries the b at 1,
    // runs out of mask, then succeeds with the b at 3.
    qsizetype starMask = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == text[t])) {
            ++t;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starText = t;
        } else if (starMask >= 0) {
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') {
        ++m;
    }
    return m == mask.size();
}

// MatchesMask of case-folded texts.
bool MatchesFoldedMask(QStringView text, QStringView mask) {
    if (WildcardMatch(text, mask)) {
        return true;
    }
    const qsizetype nameDot = text.lastIndexOf(u'.');
    // "readme" passes "*.*" here, by the "*" that is left without ".*".
    if (mask.endsWith(u".*") && nameDot < 0 && WildcardMatch(text, mask.chopped(2))) {
        return true;
    }
    const qsizetype maskDot = mask.lastIndexOf(u'.');
    const bool threeCharExtension =
        maskDot >= 0 && mask.size() - maskDot - 1 == 3 && !mask.sliced(maskDot).contains(u'*');
    if (threeCharExtension && nameDot >= 0 && text.size() - nameDot - 1 > 3) {
        // For "a.html" and "*.htm", nameDot is 1, so the first 5 characters, "a.htm", are matched.
        return WildcardMatch(text.first(nameDot + 4), mask);
    }
    return false;
}

} // namespace

bool MatchesMask(const QString& name, const QString& mask) {
    return MatchesFoldedMask(name.toCaseFolded(), mask.toCaseFolded());
}

bool MatchesMasks(const QString& name, const QString& masks) {
    return MaskList(masks).MatchesFolded(name.toCaseFolded());
}

MaskList::MaskList(const QString& masks) {
    // Empty parts are dropped, so ";" gives an empty list, which passes every name.
    for (const auto& mask : QStringView(masks).split(u';', Qt::SkipEmptyParts)) {
        folded_.append(mask.toString().toCaseFolded());
    }
}

bool MaskList::MatchesFolded(QStringView foldedName) const {
    return folded_.isEmpty() ||
           std::any_of(folded_.begin(), folded_.end(), [foldedName](const QString& mask) {
               return MatchesFoldedMask(foldedName, mask);
           });
}

} // namespace pagewright
