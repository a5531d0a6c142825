/*
 * Turns an error code into the texts and handling data the interface shows for it, and turns the
 * text of a code back into the code. One constant table holds a row per code with its five
 * languages side by side; a lookup finds the row by its code, then uses the locale's index to pick
 * one language out of each text set. The platform affects the body alone. An unlisted code or
 * unknown text ends at GEN_001, so neither public function has a failure result. Nothing here
 * changes at run time, so calls may come in any order.
 */
#include "core/copy/error_catalogue.h"

#include "core/copy/table.h"

namespace quendrile::copy {
namespace {

// One row of the table, filled by position, so the order of these fields must match the order of
// the values in each row below. Swapping two neighbours of the same type, such as title and body,
// would still compile and would show the wrong text.
struct ErrorRow {
  // The lookup key. Rows are found by comparing this field and not by position, so each code needs
  // exactly one row; of two rows with the same code, the later one would never be reached.
  ErrorCode code;
  // Chosen per code and not derived from the recovery: REC_002 and NET_002 both recover with
  // redownload_model, yet the first is blocking and the second recoverable.
  Severity severity;
  Recovery recovery;
  // Filled in the three open_settings rows (AUD_001, INS_003 and ENV_002) and empty in the others.
  // The pairing is kept by hand in the rows, so changing a row's recovery to or from open_settings
  // means changing this value too.
  std::optional<SettingsTarget> target;
  // True for INS_002, where the text is left on the clipboard, and also for NET_001, NET_002 and
  // ENV_002.
  bool result_preserved;
  Texts title;
  Texts body;
  // Only AUD_001 fills this, and only in English and Korean, where the macOS wording says "System
  // Settings" instead of "Settings". Title and action have no such second form, so a platform
  // difference there would need a new field.
  Texts body_macos;  // empty in a language whose body is the same on every platform
  // The label is written per row because the recovery does not determine it: STO_001 recovers with
  // free_space but reads "Try again", and NET_001 recovers with retry but reads "Resume download".
  // Rows whose recovery is none use kNoText here.
  Texts action;
};

// Has the type std::nullopt_t, which converts to an empty optional when a row's target is
// initialised from it.
constexpr auto kNoTarget = std::nullopt;
// Means two things depending on its place in a row: as the macOS body it makes every language fall
// back to the common body, and as the action it means there is no label. An empty title or common
// body would have no fallback and would be returned empty.
constexpr Texts kNoText = {"", "", "", "", ""};

// clang-format off
constexpr Texts kTryAgain = {"Try again", "다시 시도", "Reintentar", "もう一度試す", "重试"};
// Shared by AUD_001 and INS_003. ENV_002 also opens settings but carries its own "Change shortcut"
// label, so an edit here does not reach it.
constexpr Texts kOpenSettings = {"Open settings", "설정 열기", "Abrir ajustes", "設定を開く", "打开设置"};
// Used by REC_002 and NET_002, where a file had already been downloaded. REC_001 has the same
// recovery but no installed model, so its label is "Download model" instead.
constexpr Texts kDownloadAgain = {"Download again", "다시 받기", "Volver a descargar", "再ダウンロード", "重新下载"};

// GEN_001 has to stay the last row, because row_of falls back to the last element; the other rows
// may stand in any order. The size is fixed at 19: an extra row fails to compile until the number
// is raised, but raising it without adding a row leaves an empty element at the end, which would
// then become the fallback. Inside each text set the order is English, Korean, Spanish, Japanese,
// Chinese, the order of Locale's values.
constexpr std::array<ErrorRow, 19> kCatalogue = {{
    {ErrorCode::AUD_001, Severity::blocking, Recovery::open_settings, SettingsTarget::microphone, false,
     {"Microphone access turned off", "마이크 접근이 꺼져 있음", "Acceso al micrófono desactivado", "マイクへのアクセスがオフです", "麦克风访问权限已关闭"},
     {"Quendrile can't hear you until microphone access is turned back on in Settings.", "설정에서 마이크 접근을 다시 켜야 음성을 받을 수 있습니다.", "Quendrile no puede oírte hasta que vuelvas a activar el acceso al micrófono en Ajustes.", "設定でマイクへのアクセスをもう一度オンにするまで、Quendrile はあなたの声を聞き取れません。", "在设置中重新开启麦克风访问权限之前，Quendrile 无法听到你的声音。"},
     {"Quendrile can't hear you until microphone access is turned back on in System Settings.", "시스템 설정에서 마이크 접근을 다시 켜야 음성을 받을 수 있습니다.", "", "", ""},
     kOpenSettings},
    {ErrorCode::AUD_002, Severity::recoverable, Recovery::retry, kNoTarget, false,
     {"Microphone in use", "마이크 사용 중", "Micrófono en uso", "マイクが使用中です", "麦克风正被占用"},
     {"Another app is holding the microphone. Close it or switch inputs, then try again.", "다른 앱이 마이크를 사용하고 있습니다. 그 앱을 닫거나 입력 장치를 바꾼 뒤 다시 시도하세요.", "Otra app está usando el micrófono. Ciérrala o cambia de entrada e inténtalo de nuevo.", "別のアプリがマイクを使用しています。そのアプリを閉じるか入力を切り替えてから、もう一度お試しください。", "另一个 App 正在占用麦克风。请关闭它或切换输入设备，然后重试。"},
     kNoText, kTryAgain},
    {ErrorCode::AUD_003, Severity::recoverable, Recovery::retry, kNoTarget, false,
     {"Microphone disconnected", "마이크 연결 끊김", "Micrófono desconectado", "マイクの接続が切れました", "麦克风已断开"},
     {"The input device was unplugged mid-sentence, so this take was lost. Reconnect it and say it again.", "말하는 도중에 입력 장치가 분리되어 이번 녹음은 사라졌습니다. 다시 연결한 뒤 한 번 더 말해 주세요.", "El dispositivo de entrada se desconectó a mitad de frase, así que esta toma se ha perdido. Vuelve a conectarlo y repítelo.", "話している途中で入力デバイスが外れたため、今回の音声は失われました。接続し直して、もう一度話してください。", "输入设备在说话途中被拔出，这段录音已丢失。请重新连接后再说一遍。"},
     kNoText, kTryAgain},
    {ErrorCode::AUD_004, Severity::notice, Recovery::none, kNoTarget, false,
     {"Nothing to type", "입력할 내용 없음", "Nada que escribir", "入力する内容がありません", "没有可输入的内容"},
     {"No speech was picked up, so nothing was inserted.", "음성이 감지되지 않아 아무것도 입력하지 않았습니다.", "No se detectó voz, así que no se ha insertado nada.", "音声を検出できなかったため、何も入力していません。", "未检测到语音，因此没有输入任何内容。"},
     kNoText, kNoText},
    {ErrorCode::REC_001, Severity::blocking, Recovery::redownload_model, kNoTarget, false,
     {"Language model not installed", "언어 모델이 설치되지 않음", "Modelo de idioma no instalado", "言語モデルがインストールされていません", "未安装语言模型"},
     {"Quendrile needs its on-device model before it can recognize speech.", "음성을 인식하려면 기기 내 모델이 필요합니다.", "Quendrile necesita su modelo en el dispositivo para reconocer la voz.", "音声を認識するには、Quendrile にデバイス上のモデルが必要です。", "Quendrile 需要设备端模型才能识别语音。"},
     kNoText,
     {"Download model", "모델 다운로드", "Descargar modelo", "モデルをダウンロード", "下载模型"}},
    {ErrorCode::REC_002, Severity::blocking, Recovery::redownload_model, kNoTarget, false,
     {"Model file damaged", "모델 파일 손상", "Archivo del modelo dañado", "モデルファイルが破損しています", "模型文件已损坏"},
     {"The downloaded model didn't match its checksum, so Quendrile won't load it. Downloading it again fixes this.", "다운로드한 모델이 체크섬과 일치하지 않아 불러오지 않습니다. 다시 다운로드하면 해결됩니다.", "El modelo descargado no coincide con su suma de comprobación, así que Quendrile no lo cargará. Descargarlo de nuevo lo soluciona.", "ダウンロードしたモデルがチェックサムと一致しないため、Quendrile は読み込みません。もう一度ダウンロードすると解決します。", "下载的模型与校验和不符，因此 Quendrile 不会加载它。重新下载即可解决。"},
     kNoText, kDownloadAgain},
    {ErrorCode::REC_003, Severity::blocking, Recovery::restart_app, kNoTarget, false,
     {"Model didn't load", "모델을 불러오지 못함", "No se ha cargado el modelo", "モデルを読み込めませんでした", "模型未能加载"},
     {"Quendrile couldn't start the recognizer. Restarting the app usually clears this.", "인식기를 시작하지 못했습니다. 앱을 다시 시작하면 대부분 해결됩니다.", "Quendrile no ha podido iniciar el reconocedor. Reiniciar la app suele solucionarlo.", "Quendrile で認識エンジンを起動できませんでした。アプリを再起動すると、たいてい解決します。", "Quendrile 无法启动识别器。重新启动 App 通常可以解决。"},
     kNoText,
     {"Restart Quendrile", "Quendrile 다시 시작", "Reiniciar Quendrile", "Quendrile を再起動", "重新启动 Quendrile"}},
    {ErrorCode::REC_004, Severity::recoverable, Recovery::retry, kNoTarget, false,
     {"Not enough memory", "메모리 부족", "Memoria insuficiente", "メモリが不足しています", "内存不足"},
     {"There wasn't enough free memory to run recognition. Closing a few apps and trying again usually works.", "인식을 실행할 여유 메모리가 부족했습니다. 앱 몇 개를 닫고 다시 시도하면 대부분 해결됩니다.", "No había suficiente memoria libre para el reconocimiento. Cerrar algunas apps y volver a intentarlo suele funcionar.", "認識を実行するための空きメモリが足りませんでした。いくつかのアプリを閉じてからもう一度試すと、たいていうまくいきます。", "可用内存不足，无法进行识别。关闭几个 App 后重试通常就能解决。"},
     kNoText, kTryAgain},
    {ErrorCode::REC_005, Severity::recoverable, Recovery::retry, kNoTarget, false,
     {"Recognition took too long", "인식 시간 초과", "El reconocimiento tardó demasiado", "認識に時間がかかりすぎました", "识别用时过长"},
     {"This take was dropped instead of leaving you waiting. Shorter passages come back faster.", "오래 기다리지 않도록 이번 녹음은 건너뛰었습니다. 짧게 나누어 말하면 더 빨리 처리됩니다.", "Se ha descartado esta toma para no hacerte esperar. Los fragmentos más cortos se procesan más rápido.", "お待たせしないよう、今回の音声は破棄しました。短く区切って話すと、より早く結果が返ります。", "为了不让你久等，这段录音已被舍弃。较短的段落处理得更快。"},
     kNoText, kTryAgain},
    {ErrorCode::INS_001, Severity::notice, Recovery::none, kNoTarget, false,
     {"Password field", "암호 필드", "Campo de contraseña", "パスワード欄", "密码栏"},
     {"Quendrile doesn't listen while a secure field is focused, so nothing was recorded.", "보안 입력 필드에 커서가 있는 동안에는 듣지 않으므로 아무것도 녹음되지 않았습니다.", "Quendrile no escucha mientras hay un campo seguro activo, así que no se ha grabado nada.", "セキュアな入力欄が選択されている間、Quendrile は聞き取りを行わないため、何も録音されていません。", "当焦点位于安全输入栏时，Quendrile 不会收听，因此没有录制任何内容。"},
     kNoText, kNoText},
    {ErrorCode::INS_002, Severity::notice, Recovery::none, kNoTarget, true,
     {"Copied instead of typed", "입력 대신 복사됨", "Copiado en lugar de escrito", "入力の代わりにコピーしました", "已复制而非输入"},
     {"This app didn't accept direct input, so your text is on the clipboard — paste it where you want it.", "이 앱이 직접 입력을 받지 않아 텍스트를 클립보드에 넣었습니다. 원하는 곳에 붙여 넣으세요.", "Esta app no acepta entrada directa, así que tu texto está en el portapapeles: pégalo donde quieras.", "このアプリは直接入力を受け付けなかったため、テキストをクリップボードにコピーしました。必要な場所にペーストしてください。", "此 App 不接受直接输入，因此你的文本已放到剪贴板上——请粘贴到需要的位置。"},
     kNoText, kNoText},
    {ErrorCode::INS_003, Severity::blocking, Recovery::open_settings, SettingsTarget::accessibility, false,
     {"Typing permission needed", "입력 권한 필요", "Se necesita permiso para escribir", "入力の許可が必要です", "需要输入权限"},
     {"Quendrile needs permission to type into other apps before it can insert text at your cursor.", "커서 위치에 텍스트를 넣으려면 다른 앱에 입력할 수 있는 권한이 필요합니다.", "Quendrile necesita permiso para escribir en otras apps antes de poder insertar texto en el cursor.", "カーソル位置にテキストを入力するには、Quendrile がほかのアプリに入力できるよう許可する必要があります。", "Quendrile 需要获得在其他 App 中输入的权限，才能在光标处插入文本。"},
     kNoText, kOpenSettings},
    {ErrorCode::STO_001, Severity::blocking, Recovery::free_space, kNoTarget, false,
     {"Storage full", "저장 공간 부족", "Almacenamiento lleno", "ストレージがいっぱいです", "存储空间已满"},
     {"There's no room left to save your dictionary and settings. Free up some space and try again.", "사전과 설정을 저장할 공간이 남아 있지 않습니다. 공간을 확보한 뒤 다시 시도하세요.", "No queda espacio para guardar tu diccionario y tus ajustes. Libera algo de espacio e inténtalo de nuevo.", "辞書と設定を保存する空き容量がありません。空き容量を確保してから、もう一度お試しください。", "没有剩余空间来保存你的词典和设置。请释放一些空间后重试。"},
     kNoText, kTryAgain},
    {ErrorCode::STO_002, Severity::blocking, Recovery::contact_support, kNoTarget, false,
     {"Local data unreadable", "로컬 데이터를 읽을 수 없음", "No se pueden leer los datos locales", "ローカルデータを読み込めません", "无法读取本地数据"},
     {"Quendrile couldn't open its local database. Your words never left this device, and support can help recover the file.", "로컬 데이터베이스를 열지 못했습니다. 입력한 내용은 이 기기를 벗어난 적이 없으며, 지원팀이 파일 복구를 도와드릴 수 있습니다.", "Quendrile no ha podido abrir su base de datos local. Tus palabras nunca han salido de este dispositivo y el equipo de soporte puede ayudarte a recuperar el archivo.", "Quendrile でローカルデータベースを開けませんでした。あなたの言葉がこのデバイスの外に出たことはありません。サポートがファイルの復旧をお手伝いできます。", "Quendrile 无法打开其本地数据库。你的文字从未离开过此设备，支持团队可以帮助恢复该文件。"},
     kNoText,
     {"Contact support", "지원팀에 문의", "Contactar con soporte", "サポートに問い合わせる", "联系支持团队"}},
    {ErrorCode::NET_001, Severity::recoverable, Recovery::retry, kNoTarget, true,
     {"Download interrupted", "다운로드 중단됨", "Descarga interrumpida", "ダウンロードが中断されました", "下载已中断"},
     {"The model download stopped partway. Resuming continues from where it left off.", "모델 다운로드가 중간에 멈췄습니다. 다시 시작하면 멈춘 지점부터 이어서 받습니다.", "La descarga del modelo se detuvo a medias. Al reanudarla, continúa desde donde se quedó.", "モデルのダウンロードが途中で止まりました。再開すると、止まったところから続きを受け取ります。", "模型下载中途停止。继续下载会从中断处接着进行。"},
     kNoText,
     {"Resume download", "다운로드 재개", "Reanudar descarga", "ダウンロードを再開", "继续下载"}},
    {ErrorCode::NET_002, Severity::recoverable, Recovery::redownload_model, kNoTarget, true,
     {"Download didn't verify", "다운로드 검증 실패", "No se ha podido verificar la descarga", "ダウンロードを検証できませんでした", "下载未通过验证"},
     {"The finished file didn't match its checksum, so Quendrile discarded it rather than load it.", "받은 파일이 체크섬과 일치하지 않아 불러오지 않고 삭제했습니다.", "El archivo descargado no coincidía con su suma de comprobación, así que Quendrile lo ha descartado en lugar de cargarlo.", "ダウンロードしたファイルがチェックサムと一致しなかったため、Quendrile は読み込まずに破棄しました。", "下载完成的文件与校验和不符，因此 Quendrile 已将其丢弃，而不是加载它。"},
     kNoText, kDownloadAgain},
    {ErrorCode::ENV_001, Severity::blocking, Recovery::none, kNoTarget, false,
     {"Unsupported system version", "지원되지 않는 시스템 버전", "Versión del sistema no compatible", "サポートされていないシステムバージョン", "不支持的系统版本"},
     {"This version of Quendrile needs a newer operating system than the one on this device.", "이 버전의 Quendrile에는 이 기기보다 새로운 운영체제가 필요합니다.", "Esta versión de Quendrile necesita un sistema operativo más reciente que el de este dispositivo.", "このバージョンの Quendrile には、このデバイスより新しいオペレーティングシステムが必要です。", "此版本的 Quendrile 需要比此设备上更新的操作系统。"},
     kNoText, kNoText},
    {ErrorCode::ENV_002, Severity::recoverable, Recovery::open_settings, SettingsTarget::app_settings, true,
     {"Shortcut already taken", "이미 사용 중인 단축키", "El atajo ya está en uso", "ショートカットはすでに使用されています", "快捷键已被占用"},
     {"Another app claimed this key combination, so pressing it won't start Quendrile. Pick a different one.", "다른 앱이 이 키 조합을 먼저 등록해서 눌러도 받아쓰기가 시작되지 않습니다. 다른 조합을 고르세요.", "Otra app ya usa esta combinación de teclas, así que al pulsarla no se iniciará Quendrile. Elige otra.", "別のアプリがこのキーの組み合わせを使用しているため、押しても Quendrile は起動しません。別の組み合わせを選んでください。", "另一个 App 已占用此组合键，按下它不会启动 Quendrile。请另选一个。"},
     kNoText,
     {"Change shortcut", "단축키 변경", "Cambiar atajo", "ショートカットを変更", "更改快捷键"}},
    {ErrorCode::GEN_001, Severity::recoverable, Recovery::retry, kNoTarget, false,
     {"Something went wrong", "문제가 발생했습니다", "Algo ha fallado", "問題が発生しました", "出了点问题"},
     {"Quendrile stopped partway through and didn't insert anything. Trying again is safe.", "처리 도중 멈춰서 아무것도 입력하지 않았습니다. 다시 시도해도 안전합니다.", "Quendrile se detuvo a medias y no ha insertado nada. Puedes volver a intentarlo sin problema.", "Quendrile が途中で停止したため、何も入力されていません。もう一度試しても問題ありません。", "Quendrile 中途停止，没有输入任何内容。可以放心重试。"},
     kNoText, kTryAgain},
}};
// clang-format on

const ErrorRow& row_of(ErrorCode code) {
  // A linear scan is enough for 19 rows and keeps the result independent of the enumeration's
  // numeric values. The reference returned points into the constant table, so it stays valid for
  // the whole run.
  for (const ErrorRow& row : kCatalogue) {
    if (row.code == code) return row;
  }
  // Reached only for a value without a row, for example an integer 19 cast to ErrorCode, since the
  // listed codes run from 0 to 18. The caller then gets the GEN_001 row.
  return kCatalogue.back();
}

}  // namespace

// Finds the row first, then takes one language from each of its text sets. The result holds views,
// not copies of the text, so building it allocates no strings.
ErrorInfo error_info(ErrorCode code, Platform platform, Locale locale) {
  const ErrorRow& row = row_of(code);
  // The index is the numeric value of the locale, from 0 for English to 4 for Chinese, and is used
  // unchanged for all the text sets. Reordering Locale's values without reordering the texts would
  // show the wrong language.
  const std::size_t i = locale.index();
  // The emptiness test is made for this language alone, so one row can mix both forms. For AUD_001
  // on macOS, Korean (index 1) has its own text and uses it, while Spanish (index 2) is empty
  // there and uses the common body. On any other platform the first test fails and the common body
  // is used.
  const bool macos_body = platform == Platform::macos && !row.body_macos[i].empty();
  // The code text comes from the row and not from the argument, so a value that fell back reports
  // "GEN-001" along with that row's texts. Designated initialisers must follow the declaration
  // order of ErrorInfo.
  return ErrorInfo{
      .code = names::of(row.code),
      .title = row.title[i],
      .body = macos_body ? row.body_macos[i] : row.body[i],
      .action_label = row.action[i],
      .recovery = row.recovery,
      .settings_target = row.target,
      .severity = row.severity,
      .result_preserved = row.result_preserved,
  };
}

ErrorCode error_code_from_text(std::string_view text) {
  // The search uses the same name table that supplies the code text in error_info, so "NET-002"
  // becomes NET_002 here and reads "NET-002" again there. Text without a match, such as "net-002"
  // or an empty string, yields no value and is replaced by GEN_001, which callers cannot tell
  // apart from a real "GEN-001".
  return names::find<ErrorCode>(text).value_or(ErrorCode::GEN_001);
}

}  // namespace quendrile::copy
