// The program's fixed user-facing texts.
#pragma once

#include <ProgramConstants.h>

namespace app::texts {
// Held by CMake (cmake/ProgramConstants.cmake), for the scripts that find the window by them too.
inline constexpr auto& applicationTitle = program_constants::applicationTitle;
inline constexpr auto& windowCaption = program_constants::windowCaption;
inline constexpr char updateButtonCaption[] = "تحديث الادوية V14";
inline constexpr char connectionProblem[] = "هناك مشكلة بالارتباط بقاعدة البيانات";
inline constexpr char downloadProblem[] = "هناك مشكلة بالتحميل من الموقع";
inline constexpr char updateCompleted[] = "تمت عملية التحديث بنجاح";
inline constexpr char loadFailed[] = "حدث خطأ بتحميل الاسعار من الموقع";
inline constexpr char stoppedPartWay[] =
    "لم يتم تحديث جميع الاسعار بطريقة صحيحة ..يرجى اعادة التحديث";
// A start that cannot go on: the single-copy lock or socket belongs to another user, or the copy
// that holds the lock does not answer.
inline constexpr char startOtherUser[] = "هناك مشكلة بتشغيل البرنامج .. القفل يخص مستخدما آخر";
inline constexpr char startNoAnswer[] = "هناك مشكلة بتشغيل البرنامج .. النسخة المفتوحة لا تستجيب";
// Shown in place of the progress bar after the close box during a run.
inline constexpr char closingAfterRun[] = "سيتم الاغلاق بعد انتهاء التحديث";

// What assistive technology reads for the two banners and the progress bar.
inline constexpr char titleBannerName[] = "VORA قائمة أسعار الصيدلية V14";
inline constexpr char contactBannerName[] = "VORA 0915550142";
inline constexpr char progressName[] = "تقدم التحديث";
}  // namespace app::texts
