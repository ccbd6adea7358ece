/*
 * Returns the texts of the account-linking dialog and its guide in English, Mongolian or Korean,
 * chosen by the UiLanguage fixed when the AuthCopy is built. Most getters hand three literal
 * translations to pick. pick passes them, with the stored language, to pickText. The two getters
 * that take an e-mail address build the sentence themselves, because Mongolian and Korean put the
 * address first and English puts it last. The object holds nothing but that language, so a fresh
 * one can be made whenever the language changes.
 */
#include "l10n/auth_copy.h"

namespace velorin {

// Every getter passes its literals in the order en, mn, ko, as named here. All three are plain
// const char*, so a swapped pair still compiles and shows the wrong language.
QString AuthCopy::pick(const char* en, const char* mn, const char* ko) const { return pickText(_language, en, mn, ko); }

QString AuthCopy::forgotPassword() const {
    return pick("Forgot password?", "Нууц үгээ мартсан уу?", "비밀번호를 잊으셨나요?");
}
QString AuthCopy::confirmPassword() const { return pick("Confirm password", "Нууц үг давтах", "비밀번호 확인"); }
QString AuthCopy::orEmail() const { return pick("or use email", "эсвэл имэйлээр", "또는 이메일로"); }
QString AuthCopy::linkGoogleAll() const {
    return pick("Continue with Google", "Google-ээр үргэлжлүүлэх", "Google로 계속하기");
}
QString AuthCopy::linkAppleAll() const {
    return pick("Continue with Apple", "Apple-ээр үргэлжлүүлэх", "Apple로 계속하기");
}
QString AuthCopy::passwordMismatch() const {
    return pick("Those passwords do not match.", "Нууц үг хоорондоо таарахгүй байна.", "비밀번호가 서로 다릅니다.");
}
QString AuthCopy::appleSetup() const {
    return pick("Apple sign-in is not ready on this device yet. Please use Google or email.",
                "Энэ төхөөрөмж дээр Apple нэвтрэлт хараахан бэлэн биш байна. Google эсвэл имэйл ашиглана уу.",
                "이 기기에서는 아직 Apple 로그인을 쓸 수 없어요. Google이나 이메일로 로그인해 주세요.");
}
QString AuthCopy::resetNeedEmail() const {
    return pick("Enter your email first.", "Эхлээд имэйлээ оруулна уу.", "먼저 이메일을 입력해 주세요.");
}
QString AuthCopy::resetSent(const QString& address) const {
    switch (_language) {
        case UiLanguage::mn:
            // fromUtf8 decodes the non-ASCII literal from its UTF-8 bytes. The leading space
            // inside the literal is what separates it from the prepended address.
            return address + QString::fromUtf8(" хаяг руу нууц үг сэргээх холбоос илгээлээ.");
        case UiLanguage::ko:
            return address + QString::fromUtf8(" 주소로 비밀번호 재설정 링크를 보냈어요.");
        case UiLanguage::en:
            break;
    }
    // Reached for en and for any stored value outside the three listed cases, so English is the
    // fallback; the closing period goes after the address.
    return QStringLiteral("We sent a password reset link to ") + address + QLatin1Char('.');
}

QString AuthCopy::guideTitle() const {
    return pick("Keep your notes safe", "Тэмдэглэлээ хадгалаарай", "프로필을 계정에 연결하세요");
}
QString AuthCopy::guideBody() const {
    return pick(
        "Create a profile on this phone. You can also connect it to an account, so notes, highlights, "
        "handwriting, and bookmarks can come back on a new phone.",
        "Энэ утсан дээр профайл үүсгэнэ үү. Бүртгэлд холбовол тэмдэглэл, тодруулга, гар бичмэл, хавчуурга "
        "шинэ утсан дээр буцаж ирнэ.",
        "이 폰에 프로필을 만드세요. 계정에 연결하면 노트, 형광펜, 손글씨, 북마크를 새 기기에서도 다시 열 수 "
        "있습니다.");
}
QString AuthCopy::reassurance() const {
    return pick("You can keep reading on this phone without connecting.", "Холбохгүй байсан ч энэ утсан дээр уншина.",
                "연결하지 않아도 이 폰에서는 그대로 읽을 수 있습니다.");
}
QString AuthCopy::close() const { return pick("Close", "Хаах", "닫기"); }
QString AuthCopy::connect() const { return pick("Connect an account", "Бүртгэл холбох", "계정 연결"); }
QString AuthCopy::later() const { return pick("Not now", "Дараа", "나중에"); }

QString AuthCopy::accountDeletedElsewhere() const {
    return pick("This account was deleted on another device.", "Энэ бүртгэлийг өөр төхөөрөмж дээр устгасан байна.",
                "이 계정은 다른 기기에서 삭제되었습니다.");
}
QString AuthCopy::accountDisabled() const {
    return pick("This account was turned off. Your notes stay on this device, and sync waits until it is back.",
                "Энэ бүртгэлийг идэвхгүй болгосон байна. Тэмдэглэл энэ төхөөрөмж дээр үлдэх бөгөөд бүртгэл "
                "сэргэтэл синк хүлээнэ.",
                "이 계정은 사용 중지되었습니다. 노트는 이 기기에 남아 있고, 계정이 다시 사용 가능해질 때까지 "
                "동기화를 기다립니다.");
}
QString AuthCopy::deleteAccountFailed() const {
    return pick("Could not delete the account. Please try again.", "Бүртгэлийг устгаж чадсангүй. Дахин оролдоно уу.",
                "계정을 삭제하지 못했습니다. 다시 시도해 주세요.");
}
QString AuthCopy::signInAgain() const { return pick("Sign in again", "Дахин нэвтрэх", "다시 로그인"); }
// Returns the signInAgain text itself, so the title and that label always carry the same wording.
QString AuthCopy::signInAgainTitle() const { return signInAgain(); }
QString AuthCopy::signInAgainSyncPaused() const {
    return pick("This profile is not syncing until you sign in to its account again.",
                "Энэ профайлын бүртгэлд дахин нэвтэртэл синк зогссон байна.",
                "이 프로필의 계정에 다시 로그인할 때까지 동기화가 멈춥니다.");
}
QString AuthCopy::signInAgainSessionEnded() const {
    return pick("Your sign-in has expired. Sign in again to keep syncing.",
                "Таны нэвтрэлтийн хугацаа дууссан. Синк үргэлжлүүлэхийн тулд дахин нэвтэрнэ үү.",
                "로그인이 만료되었습니다. 계속 동기화하려면 다시 로그인해 주세요.");
}
QString AuthCopy::signInAgainAs(const QString& address) const {
    switch (_language) {
        case UiLanguage::mn:
            return address + QString::fromUtf8(" хаягаар нэвтэрнэ үү.");
        case UiLanguage::ko:
            return address + QString::fromUtf8(" 계정으로 로그인해 주세요.");
        case UiLanguage::en:
            break;
    }
    return QStringLiteral("Sign in as ") + address + QLatin1Char('.');
}
QString AuthCopy::signInButton() const { return pick("Sign in", "Нэвтрэх", "로그인"); }
QString AuthCopy::cancel() const { return pick("Cancel", "Болих", "취소"); }
QString AuthCopy::otherAccount() const {
    return pick("That is a different account. Sign in with the account shown.",
                "Энэ өөр бүртгэл байна. Харуулсан бүртгэлээр нэвтэрнэ үү.",
                "다른 계정입니다. 표시된 계정으로 로그인해 주세요.");
}
QString AuthCopy::linkedCopyContinues() const {
    return pick("This profile is connected. Its notes keep copying to the account in the background.",
                "Энэ профайл холбогдлоо. Тэмдэглэлүүд бүртгэл рүү цаана нь хуулагдсаар байна.",
                "이 프로필이 연결되었습니다. 노트는 백그라운드에서 계속 계정으로 복사됩니다.");
}

}  // namespace velorin
