/*
 * Supplies the fixed sentences of the daily-verse settings page and of the launch prompts, one
 * getter per sentence. Each getter passes its English, Mongolian and Korean literal to the private
 * pick. pick forwards them, with the language given at construction, to pickText. Every call
 * builds a new QString in that same language for the object's whole life, so a change of interface
 * language needs a new copy object.
 */
#include "l10n/daily_verse_copy.h"

namespace velorin {

// Arguments go in the order en, mn, ko, the same order as UiLanguage; swapping two of them would
// show one language's text under another.
QString VerseSettingsCopy::pick(const char* en, const char* mn, const char* ko) const {
    return pickText(_language, en, mn, ko);
}

QString VerseSettingsCopy::title() const { return pick("Daily verse", "Өдрийн үг", "오늘의 구절"); }
QString VerseSettingsCopy::enabled() const { return pick("Verse notifications", "Үгийн мэдэгдэл", "구절 알림"); }
QString VerseSettingsCopy::enabledHelp() const {
    // The three times are written out inside each literal, so this sentence does not follow any
    // stored setting.
    return pick("On from the start: 07:30, 12:30, and 19:30.", "Анхнаасаа асаалттай: 07:30, 12:30, 19:30.",
                "처음부터 켜져 있습니다: 07:30, 12:30, 19:30.");
}
QString VerseSettingsCopy::zoneHelp() const {
    // Each language's paragraph is split over adjacent literals, which the compiler joins into one
    // string before pick sees it.
    return pick(
        "Usual times follow the app language. Mongolian uses Ulaanbaatar. Korean uses Seoul. English uses "
        "this device's time zone, because English is not tied to one country. Times you set yourself use "
        "this device's time zone.",
        "Энгийн цаг аппын хэлийг дагана. Монгол хэл Улаанбаатарын цаг, солонгос хэл Сөүлийн цаг. Англи хэл "
        "нэг улсад хамаарахгүй тул энэ төхөөрөмжийн цагийн бүсийг ашиглана. Өөрөө тохируулсан цаг энэ "
        "төхөөрөмжийн цагийн бүсийг ашиглана.",
        "기본 시각은 앱 언어를 따릅니다. 몽골어는 울란바토르, 한국어는 서울입니다. 영어는 한 나라에 묶이지 "
        "않으므로 이 기기의 시간대를 씁니다. 직접 고친 시각도 이 기기의 시간대를 씁니다.");
}
QString VerseSettingsCopy::times() const { return pick("Times", "Цаг", "시간"); }
QString VerseSettingsCopy::usualZone() const {
    return pick("Using the usual times.", "Энгийн цагийг ашиглаж байна.", "기본 시각을 사용합니다.");
}
QString VerseSettingsCopy::customZone() const {
    return pick("These times use this device's time zone.", "Энэ цаг энэ төхөөрөмжийн цагийн бүсийг ашиглана.",
                "이 시각은 이 기기의 시간대를 사용합니다.");
}
QString VerseSettingsCopy::add() const { return pick("Add a time", "Цаг нэмэх", "시간 추가"); }
QString VerseSettingsCopy::useUsual() const {
    return pick("Use the usual times", "Энгийн цаг руу буцах", "기본 시각으로");
}
QString VerseSettingsCopy::remove() const { return pick("Remove", "Хасах", "삭제"); }
QString VerseSettingsCopy::pickTime() const { return pick("Choose a time", "Цаг сонгох", "시간 선택"); }
QString VerseSettingsCopy::ok() const { return pick("OK", "За", "확인"); }
QString VerseSettingsCopy::cancel() const { return pick("Cancel", "Болих", "취소"); }
QString VerseSettingsCopy::noService() const {
    return pick("This desktop shows no notifications now.", "Энэ компьютер одоогоор мэдэгдэл харуулахгүй байна.",
                "이 데스크톱은 지금 알림을 표시하지 않습니다.");
}

// Forwards exactly as VerseSettingsCopy::pick does; the two classes share no state, only pickText.
QString PromptCopy::pick(const char* en, const char* mn, const char* ko) const {
    return pickText(_language, en, mn, ko);
}

QString PromptCopy::verseTitle() const {
    return pick("A verse three times a day", "Өдөрт гурван удаа үг", "하루에 세 번 구절");
}
QString PromptCopy::verseBody() const {
    return pick(
        "A short verse can arrive in the morning, at noon, and in the evening. You can change the times in "
        "Settings.",
        "Өглөө, үд, оройд богино үг ирж болно. Цагийг Тохиргооноос өөрчилнө.",
        "아침, 낮, 저녁에 짧은 구절이 도착할 수 있습니다. 시간은 설정에서 바꿉니다.");
}
// notNow and later differ in English and Mongolian but share one Korean text, so in Korean both
// prompts show the same label.
QString PromptCopy::notNow() const { return pick("Not now", "Одоо биш", "나중에"); }
QString PromptCopy::allow() const { return pick("Allow", "Зөвшөөрөх", "허용"); }
QString PromptCopy::requiredTitle() const { return pick("Please update", "Шинэчилнэ үү", "업데이트해 주세요"); }
QString PromptCopy::optionalTitle() const {
    return pick("A new version is available", "Шинэ хувилбар гарлаа", "새 버전이 있습니다");
}
QString PromptCopy::fallbackBody() const {
    return pick("A newer version of the app is ready.", "Аппын шинэ хувилбар бэлэн боллоо.",
                "새 버전이 준비되어 있습니다.");
}
QString PromptCopy::later() const { return pick("Later", "Дараа", "나중에"); }
QString PromptCopy::update() const { return pick("Update", "Шинэчлэх", "업데이트"); }
QString PromptCopy::unavailable() const {
    return pick("The store link is not published yet.", "Дэлгүүрийн холбоос хараахан алга.",
                "스토어 링크가 아직 없습니다.");
}

}  // namespace velorin
