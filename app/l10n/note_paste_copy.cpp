/*
 * Gives the two messages a note shows when text cannot go into it, in English, Mongolian or
 * Korean, chosen through pickText by the language given at construction.
 */
#include "l10n/note_paste_copy.h"

namespace velorin {

QString NotePasteCopy::pick(const char* en, const char* mn, const char* ko) const {
    return pickText(_language, en, mn, ko);
}

QString NotePasteCopy::tooLong() const {
    return pick("That is too long to paste into a note", "Энэ нь тэмдэглэлд буулгахад хэт урт байна",
                "너무 길어서 노트에 붙여 넣을 수 없습니다");
}

QString NotePasteCopy::nothingToPaste() const {
    return pick("There is nothing on the clipboard that can be pasted into a note",
                "Санах ойд тэмдэглэлд буулгаж болох зүйл алга", "클립보드에 노트에 붙여 넣을 수 있는 내용이 없습니다");
}

}  // namespace velorin
