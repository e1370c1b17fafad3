/*
 * Turns the command line into GameOptions, checks the files it names, and runs the game through
 * StartGame, PlayGame and ShutDownGame, which GameMain calls in that order. StartGame sets the
 * folder paths, registers fonts, reads Game.dat and Game.ini, starts the media layer and loads the
 * databases. RestartGame rebuilds the global game objects each time the run state asks for the
 * restart point. The globals are shared throughout, above all gGameSystem.runState: 0 asks for a
 * restart, 1 means playing and -1 ends the run. GameSession holds the scene, the fonts and the
 * first-pass flag from start-up to shutdown.
 */
#include "shell/Startup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gamedata/CommonEvent.h"
#include "gamedata/Database.h"
#include "gamedata/GameInfo.h"
#include "gamedata/GameText.h"
#include "gamedata/GlobalObjects.h"
#include "gamedata/RandomSeedLog.h"
#include "gamedata/SaveBuffer.h"
#include "gamedata/SaveManager.h"
#include "gamedata/VariableStore.h"
#include "interpreter/EventRunner.h"
#include "interpreter/LinkPass.h"
#include "map/CurrentMap.h"
#include "map/Hero.h"
#include "media/PublicFunctions.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/display/Desktop.h"
#include "platform/files/Files.h"
#include "platform/fonts/Fonts.h"
#include "platform/process/ExecutableFolder.h"
#include "platform/text/Text.h"
#include "platform/window/Window.h"
#include "presentation/RestoreGraphics.h"
#include "presentation/TextResources.h"
#include "shell/Frame.h"
#include "shell/FrameControls.h"
#include "shell/GameIni.h"
#include "shell/GamePaths.h"
#include "shell/GameSystem.h"
#include "shell/MidiLibrary.h"
#include "shell/NoticeBox.h"
#include "shell/PlayerInput.h"
#include "shell/Replay.h"
#include "shell/ShellServices.h"
#include "shell/SoundManager.h"
#include "shell/SpeechLibrary.h"
#include "shell/StartupGlobals.h"

namespace {

// Registers the game's own fonts of the current folder ("*.ttf", then
// "*.ttc"); the list keeps the names they are removed by at shutdown.
void RegisterFolderFonts(std::vector<std::string>& fonts) {
  // Each pattern is searched in the current folder. A handle of 0 or less means no match, so that
  // pattern is skipped and FindClose is not called for it.
  for (const char* pattern : {"*.ttf", "*.ttc"}) {
    platform::FindData found{};
    const int search = platform::FindFirst(pattern, &found);
    if (search <= 0) continue;
    do {
      // Inside a do-while, continue goes to the loop condition, so FindNext still moves past a
      // folder.
      if (found.directory) continue;
      // By absolute path, so removal finds it whatever the current folder.
      std::error_code error;
      const auto full = std::filesystem::absolute(platform::NativePath(found.name), error);
      if (error) continue;
      const std::string name = platform::Utf8ToCp932(full.string());
      // Only fonts whose registration succeeded are kept, so RemoveFonts removes exactly what was
      // added.
      if (platform::AddApplicationFont(name)) fonts.push_back(name);
    } while (platform::FindNext(search, &found));
    platform::FindClose(search);
  }
}

// Each font is removed by the name it was added with and the list is emptied, so a second call
// does nothing.
void RemoveFonts(std::vector<std::string>& fonts) {
  for (const std::string& name : fonts) platform::RemoveApplicationFont(name);
  fonts.clear();
}

// Returns the game folder with exactly one trailing backslash. A command-line folder is made
// absolute and normalised. Otherwise the executable path is cut at its last backslash:
// "A\B\Game.exe" gives "A\B\". A path with no backslash gives "\".
std::string ExecutableFolderPath(const GameOptions& options) {
  std::string path;
  if (!options.gameFolder.empty()) {
    std::error_code error;
    const auto full = std::filesystem::absolute(options.gameFolder, error);
    path = platform::RuntimeAbsolutePath(full.lexically_normal().string());
  } else {
    path = platform::ExecutablePath();
    const size_t cut = path.rfind('\\');
    path = cut == std::string::npos ? std::string() : path.substr(0, cut);
  }
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path + "\\";
}

// The most frames a headless run plays.
constexpr long kMostFrames = 100000000;

// Game.dat settings byte `index`, or 0 when the settings are shorter, so a short file reads as
// zeros instead of out of range.
int SettingsByte(int index) {
  return index < static_cast<int>(gGameInfo.settings.size()) ? gGameInfo.settings[static_cast<size_t>(index)] : 0;
}

}  // namespace

// Makes one pass over the words. An option that takes a value consumes the next word through ++i,
// so `--replay --x` takes "--x" as the file. firstPlain stays true until the first word that is
// neither an option nor an option's value.
bool ParseGameArguments(const std::vector<std::string>& arguments, GameOptions& options, std::string& error) {
  std::string rest;
  bool firstPlain = true;
  // Each --screenshot as given, for the line that refuses it.
  std::vector<std::string> givenScreenshots;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Shows whether a next word exists that this option may take as its value.
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--headless") {
      const std::string needsFrames = "--headless needs a frame count from 0 to " + std::to_string(kMostFrames);
      if (!hasValue) return error = needsFrames, false;
      char* end = nullptr;
      const std::string& value = arguments[++i];
      const long frames = std::strtol(value.c_str(), &end, 10);
      // Refuses an empty value, trailing characters ("12x"), negatives and anything above
      // kMostFrames. "500" gives 500 frames.
      if (value.empty() || *end != '\0' || frames < 0 || frames > kMostFrames) return error = needsFrames, false;
      options.headless = true;
      options.frames = static_cast<int>(frames);
    } else if (argument == "--screenshot") {
      // A missing value becomes empty, which fails the check below with the FRAME:FILE message.
      const std::string value = hasValue ? arguments[++i] : std::string();
      const size_t colon = value.find(':');
      const std::string number = colon == std::string::npos ? std::string() : value.substr(0, colon);
      char* end = nullptr;
      const long frame = number.empty() ? -1 : std::strtol(number.c_str(), &end, 10);
      // When there is no number before the colon, frame is -1 and the `||` stops before *end is
      // read. That matters because end is still null then. "5:a.png" gives frame 5 and file
      // "a.png"; "0:x", "5:" and "a.png" are refused.
      if (frame < 1 || *end != '\0' || colon + 1 >= value.size())
        return error = "--screenshot needs FRAME:FILE, FRAME from 1", false;
      // A frame past any run stays past the last frame as an int.
      options.screenshots.emplace_back(static_cast<int>(std::min(frame, kMostFrames + 1)), value.substr(colon + 1));
      // Kept at the same index as options.screenshots, so the later error can quote the word as it
      // was typed.
      givenScreenshots.push_back(value);
    } else if (argument == "--replay") {
      if (!hasValue) return error = "--replay needs a file", false;
      options.replayFile = arguments[++i];
    } else if (argument == "--opengl" || argument == "--software") {
      const auto renderer = argument == "--opengl" ? GameOptions::Renderer::OpenGl : GameOptions::Renderer::Software;
      // Giving the same renderer twice is allowed; only mixing the two is an error.
      if (options.renderer != GameOptions::Renderer::Settings && options.renderer != renderer)
        return error = "--opengl and --software exclude each other", false;
      options.renderer = renderer;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
      return error = "unknown option " + argument, false;
    } else if (options.gameFolder.empty() &&
               (std::filesystem::is_directory(argument) || (firstPlain && argument.find('/') != std::string::npos))) {
      // A path in the game folder's place names the game folder even when
      // it is mistyped: the start then says it is missing.
      options.gameFolder = argument;
      // After this, a later word can become the game folder only by naming an existing folder, not
      // by holding a '/'.
      firstPlain = false;
    } else {
      // The remaining words are joined in order with single spaces, so "-x" and "a" give the
      // command line "-x a".
      if (!rest.empty()) rest += ' ';
      rest += argument;
      firstPlain = false;
    }
  }
  // These checks come after the loop, so the order of options does not matter: --screenshot may
  // come before --headless.
  if (!options.screenshots.empty() && !options.headless) return error = "--screenshot needs --headless", false;
  // With --headless 100, "100:a.png" is accepted and "101:a.png" is refused, quoting the word as
  // typed.
  for (size_t i = 0; i < options.screenshots.size(); ++i)
    if (options.screenshots[i].first > options.frames)
      return error = "--screenshot " + givenScreenshots[i] + " comes after the last frame (" +
                     std::to_string(options.frames) + ")",
             false;
  // Relative names are resolved here, before StartGame changes the current folder to the game
  // folder.
  if (!options.replayFile.empty())
    options.replayFile = platform::Utf8ToCp932(std::filesystem::absolute(options.replayFile).string());
  // Screenshot files named relative to where the player was started.
  for (auto& [frame, file] : options.screenshots)
    file = platform::Utf8ToCp932(std::filesystem::absolute(file).string());
  // The command line is stored only when parsing succeeds.
  options.commandLine = rest;
  return true;
}

// The frame limit in the text comes from kMostFrames, so it always matches what the parser
// accepts.
std::string GameUsage(const std::string& command) {
  return "usage: " + command + " [OPTION]... [GAME_FOLDER] [GAME_ARGUMENT]...\n" +
         "Plays the game in GAME_FOLDER, or in the folder of " + command + " itself.\n" +
         "\n"
         "  --headless N             run N frames (0 to " +
         std::to_string(kMostFrames) +
         ") without a window, then end\n"
         "  --replay FILE            take the input from the replay log in FILE\n"
         "  --screenshot FRAME:FILE  (with --headless) write the screen after FRAME to FILE as PNG\n"
         "  --opengl                 draw with OpenGL, even on a software rasteriser\n"
         "  --software               draw in software (as SoftModeFlag=1 in Game.ini)\n"
         "  -h, --help               show this text and end\n"
         "\n"
         "Only -h and words of the form --NAME are options, wherever they stand (an\n"
         "unknown one is an error). Every other word but an option's value, such as\n"
         "-x or -- alone, is GAME_FOLDER or a GAME_ARGUMENT. GAME_FOLDER is the first\n"
         "such word if it holds a / (the folder must then exist), else the first one\n"
         "that names a folder. The others, in their order, are the game's own command\n"
         "line; Play_As_Test alone starts test play.\n"
         "So " +
         command + " -x FOLDER plays the game in FOLDER with the command line -x.\n";
}

std::string CommandName(const char* argv0) {
  const std::string path = argv0 != nullptr ? argv0 : "";
  // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole word is kept. "/usr/bin/"
  // leaves an empty name, which becomes "Game".
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.empty() ? "Game" : name;
}

void RestartGame(bool firstPass) {
  ShowMouseCursor(gEventSystem.mouseCursorShown);
  RebuildCommonEvents();
  // The three channels are stopped, and the sounds are updated three times before the handles are
  // deleted.
  for (int kind = 0; kind < 3; ++kind) PlaySoundChannel(kind, -1, 0, 0);
  for (int i = 0; i < 3; ++i) UpdateSounds();
  DeleteAllSoundHandles(0);
  ResetSoundManager();
  SizeSoundTables();
  UpdateSounds();
  gEventAbortFlag = 0;
  RenewReplayLogAtRestart();
  // On the first pass StartGame has just loaded the databases, so they are not loaded again.
  if (!firstPass) LoadDatabases();
  gTextResources.SetUpFonts();
  // The old record's screen graphs go with it: a restart leaks no graph.
  GameSystem fresh = ConstructGameSystem();
  ReleaseGameSystemGraphs(gGameSystem);
  gGameSystem = std::move(fresh);
  ComputeSoundListSizes();
  if (gTestPlay) gGameSystem.infoMode = 1;
  gVariableDatabase = Database();
  gVariableDatabase.LoadDatabaseFiles("BasicData\\CDataBase");
  // Sized from the common-event count, so it must follow RebuildCommonEvents.
  gVariableStore = VariableStore(gCommonEventList.Count());
  gEventSystem = EventSystem(EventSystem::StaticInit{});
  gHero.ConstructHero();
  if (gGameInfo.strings.size() > 7) gHero.graphicName = gGameInfo.strings[7];
  gCurrentMap = CurrentMap();
  gCurrentMap.ResetCurrentMap();
  gPictureList = PictureList(false);
  ResetInputState(gInput);
  // Set only after gEventSystem has been replaced above, so the store points at the new event
  // system.
  gVariableStore.context = &gEventSystem;
  gHero.ApplyMovementSettings();
  SelectDrawTarget(-2);
  gFrameSkipMode = gFrameSkipSetting;
  SetFrameSkipMode(gFrameSkipMode);
  gSaveManager = SaveManager();
  // PlayGame's inner loop and RunHeadlessPass treat run state 1 as playing.
  gGameSystem.runState = 1;
  gCurrentMap.mapId = -1;
  gGameSystem.transferPending = 0;
  gGameSystem.transferMapId = gSystemDatabase.ReadDatabaseInt(7, 0, 0);
  // The start position read from the system database is doubled: 3 becomes 6.
  gGameSystem.transferX = gSystemDatabase.ReadDatabaseInt(7, 0, 1) * 2;
  gGameSystem.transferY = gSystemDatabase.ReadDatabaseInt(7, 0, 2) * 2;
  // StartGame builds the name indexes once in any case; during test play they are also rebuilt at
  // every restart.
  if (gTestPlay) BuildDatabaseNameIndexes();
  LinkCommonEventCommands();
  gEventSystem.StartEventRunner(0, 1);
  LinkDatabases();
}

bool LoadReplayLog(const std::vector<uint8_t>& bytes) {
  // The save reader takes any other flag byte for "no log" and reads nothing,
  // so the flag is checked here: a file of another kind starts with anything.
  if (bytes.empty() || bytes.front() != 1) return false;
  gSaveBuffer.BeginRead(bytes);
  RandomSeedLog log;
  // The log is read into a local object and moved in only when everything passes. On any failure
  // gRandomSeedLog and the replay flags stay as they were.
  if (!log.LoadRandomSeedLog() || log.codes.empty() || SaveBytesLeft(gSaveBuffer) != 0) return false;
  // Playback starts from the first entry.
  log.replayCounter = 0;
  gRandomSeedLog = std::move(log);
  gReplayPlaying = 1;
  gReplayFinished = 0;
  return true;
}

namespace {

// Far beyond any real replay log (a few bytes per run of equal frames).
constexpr int64_t kMaxReplayBytes = int64_t{64} << 20;

// Takes the replay log named on the command line; on failure, why not.
bool LoadReplayFile(const std::string& path, std::string& problem) {
  std::string bytes;
  // Each outcome becomes the phrase CheckCommandLineFiles prints after the file name, as in "the
  // replay file x does not exist".
  switch (platform::ReadSmallRegularFile(path, kMaxReplayBytes, &bytes)) {
    case platform::SmallFileRead::Ok: break;
    case platform::SmallFileRead::Missing: return problem = "does not exist", false;
    case platform::SmallFileRead::Unreadable: return problem = "cannot be read", false;
    case platform::SmallFileRead::NotRegular: return problem = "is not a regular file", false;
    case platform::SmallFileRead::TooLarge: return problem = "is larger than 64 MiB", false;
  }
  if (!LoadReplayLog(std::vector<uint8_t>(bytes.begin(), bytes.end()))) return problem = "holds no replay log", false;
  return true;
}

// Why a screenshot cannot be written to `file`, or nothing: told before
// playing rather than found at the frame. The file layer's replace decides
// what it may write over; links lead to where the file is written.
std::string ScreenshotProblem(const std::string& file) {
  // A missing target is acceptable. A regular file must be writable; a link loop, a folder or any
  // other non-regular file is refused.
  const platform::ReplaceTarget target = platform::FindReplaceTarget(file);
  switch (target.kind) {
    case platform::ReplaceTarget::Kind::LinkLoop: return "is a loop of links";
    case platform::ReplaceTarget::Kind::NotRegular:
      return std::filesystem::is_directory(target.native) ? "is a folder" : "is not a regular file";
    case platform::ReplaceTarget::Kind::Regular:
      if (access(target.native.c_str(), W_OK) != 0) return "cannot be written";
      break;
    case platform::ReplaceTarget::Kind::Missing: break;
  }
  // The new file is made beside the one it replaces.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(target.native).parent_path();
  // The target's folder must exist and allow writing and searching; an empty string means the file
  // can be written.
  if (!std::filesystem::is_directory(folder, error)) return "is in no folder that exists";
  return access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : "is in a folder that cannot be written";
}

// The files and the folder the command line names, checked before anything
// is started or written. False after a line on stderr saying what is wrong.
bool CheckCommandLineFiles(const GameOptions& options) {
  // Checks the game folder, then each screenshot, then the replay, and stops at the first failure.
  // A replay that passes has already been loaded into the replay globals, ready to play.
  const char* command = options.command.c_str();
  if (!options.gameFolder.empty() && !std::filesystem::is_directory(options.gameFolder)) {
    // Separates a path that exists but is not a folder from one that is missing.
    const bool exists = std::filesystem::exists(options.gameFolder);
    (void)std::fprintf(stderr, exists ? "%s: %s is not a folder\n" : "%s: the folder %s does not exist\n", command,
                       options.gameFolder.c_str());
    return false;
  }
  for (const auto& [frame, file] : options.screenshots) {
    const std::string problem = ScreenshotProblem(file);
    if (problem.empty()) continue;
    (void)std::fprintf(stderr, "%s: the screenshot file %s %s\n", command, platform::Cp932ToUtf8(file).c_str(),
                       problem.c_str());
    return false;
  }
  std::string problem;
  if (!options.replayFile.empty() && !LoadReplayFile(options.replayFile, problem)) {
    (void)std::fprintf(stderr, "%s: the replay file %s %s\n", command,
                       platform::Cp932ToUtf8(options.replayFile).c_str(), problem.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool RunHeadlessPass(GameSession& session) {
  // A nonzero message-loop result ends the run without another pass.
  if (RunMessageLoopRound() != 0) return false;
  if (gGameSystem.runState == 0) {
    // The first call still has firstPass set, so the databases StartGame loaded are reused.
    RestartGame(session.firstPass);
    session.firstPass = false;
    // As the main loop does on entry.
    session.scene.drawAccumulator = 0.0f;
    RebuildCharacterSprites(*session.scene.mapView);
  }
  const bool playing = RunLoopPass(session.scene);
  // Runs even when RunLoopPass reports the end.
  EndLoopPass(session.scene);
  // A return to the title sets the run state back to 0. That keeps the run going, and the next
  // pass goes through the restart point.
  return playing || gGameSystem.runState == 0;
}

int GameMain(const GameOptions& options) {
  GameSession session;
  const int started = StartGame(options, session);
  // A missing Game.dat is a failed start, not a normal end.
  if (started == 0) return 1;
  // A -1 from the media layer is passed on, and ShutDownGame is not called.
  if (started != 1) return started;
  const bool played = PlayGame(options, session);
  ShutDownGame(session);
  // A game ended by a map it could not load shut down as any end does, but
  // failed.
  return played && !gGameSystem.mapLoadFailed ? 0 : 1;
}

int StartGame(const GameOptions& options, GameSession& session) {
  // This runs before any folder, font or global is changed, so a refused command line leaves
  // nothing to undo.
  if (!CheckCommandLineFiles(options)) return 0;
  // Only an exact match turns on test play; "Play_As_Test x" does not.
  gTestPlay = options.commandLine == "Play_As_Test" ? 1 : 0;
  // Read before this start changes the screen mode.
  const int desktopDepth = platform::DesktopColorDepth();
  SetMainWindowIcon(101);
  SetUse3DForNewGraphs(1);
  gExeFolderPath = ExecutableFolderPath(options);
  gDataFolderPath = gExeFolderPath + "\\Data\\";
  if (!options.gameFolder.empty()) platform::CurrentDirectorySet(gExeFolderPath);

  std::vector<std::string>& fonts = session.fonts;
  RegisterFolderFonts(fonts);
  platform::CurrentDirectorySet(gDataFolderPath);
  RegisterFolderFonts(fonts);
  // Fonts are registered from the game folder and then from its Data folder. The current folder
  // ends at the game folder, where Game.dat and Game.ini are looked up by relative name.
  platform::CurrentDirectorySet(gExeFolderPath);

  if (!gGameInfo.LoadGameInfoFile("Game.dat")) {
    // The box names the file only; which folder was searched matters when
    // the folder came from the command line or Game's own place.
    (void)std::fprintf(stderr, "%s: no Game.dat in %s\n", options.command.c_str(),
                       platform::NativePath(gExeFolderPath).c_str());
    platform::CurrentDirectorySet(gExeFolderPath);
    RemoveFonts(fonts);
    FreeSpeechLibrary();
    return 0;
  }
  // Saves and Game.ini are replaced through temporary files, which a run
  // killed mid-write leaves behind. A young one may be another run's of this
  // folder still writing.
  platform::RemoveReplaceLeftovers("Save\\*.sav", 60);
  platform::RemoveReplaceLeftovers("Game.ini", 60);
  SetRunWhileInactive(1);
  for (size_t index : {size_t{15}, size_t{16}})
    if (index < gGameInfo.settings.size() && gGameInfo.settings[index] < 4) gGameInfo.settings[index] = 4;
  gMidiAvailable = 1;
  EnableLibraryLog(gTestPlay);
  // A 16-bit desktop keeps 16; every other depth, including 24, uses 32.
  const int depth = desktopDepth == 16 ? 16 : 32;
  // Only 32 or 16 in byte 0 sets the tile size and the 640×480 mode, with scale 1 for 32 and 2 for
  // 16. Any other value leaves both as they were.
  if (SettingsByte(0) == 32 || SettingsByte(0) == 16) {
    gTileSize = SettingsByte(0);
    SetScreenResolution(640, 480, depth, 60);
    gScreenScale = gTileSize == 32 ? 1 : 2;
  }
  gFrameStep = FrameStepFromDivisor(SettingsByte(4));
  gEventSystem.ApplyTileSizeLayout();
  SetMainWindowTitle(Cp932Text("起動中です、この処理にはしばらく時間がかかることがあります").c_str());

  GameIniValues ini;
  ReadGameIni(ini);
  if (ini.unreadable != nullptr)
    (void)std::fprintf(stderr, "%s: Game.ini %s; it is left as it is and the game runs with the default settings\n",
                       options.command.c_str(), ini.unreadable);
  gSoftModeFlag = ini.softMode;
  gWindowModeFlag = ini.windowMode;
  gSoundSetting = ini.sound;
  gFrameSkipSetting = ini.frameSkip;
  if (desktopDepth == 24 && gWindowModeFlag == 1) {
    gWindowModeFlag = 0;
    platform::ShowMessageBox(Cp932Text("24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n"
                                       "強制的に全画面で起動します。"),
                             Cp932Text("画面モード調整"), platform::kMbOk);
  }
  // Headless runs draw as a window does but keep the player's setting, which
  // Game.ini gets back.
  ChangeWindowMode(options.headless ? 1 : gWindowModeFlag);
  if (options.renderer == GameOptions::Renderer::OpenGl) ForceHardwareRendering(1);
  // When the media layer fails, the reason is printed only if the window layer gives one.
  if (StartMediaLibrary() == -1) {
    const std::string failure = platform::WindowStartFailure();
    if (!failure.empty())
      (void)std::fprintf(stderr, "%s: %s; --headless N plays without a window\n", options.command.c_str(),
                         failure.c_str());
    return -1;
  }
  SetNoticeOutput(options.headless ? NoticeOutput::Stderr : NoticeOutput::Screen);

  // The command line's choice holds for this run only; an unfinished start
  // or the soft-mode flag switch to software for good.
  using Renderer = GameOptions::Renderer;
  // This WriteGameIni(1, …) and the later WriteGameIni(0, …) bracket the renderer and device
  // set-up. A start that dies between them leaves ini.start at 1, and the next run falls back to
  // software.
  if (options.renderer == Renderer::Settings && (ini.start == 1 || gSoftModeFlag == 1)) {
    WriteGameIni(1, 1, 0);
    gSoftModeFlag = 1;
    SetUse3DForNewGraphs(0);
    SetHardwareRendering(0);
  } else if (options.renderer == Renderer::Software) {
    WriteGameIni(1, gSoftModeFlag, 0);
    SetUse3DForNewGraphs(0);
    SetHardwareRendering(0);
  } else {
    WriteGameIni(1, gSoftModeFlag, 0);
  }
  // A nonzero result from GGSSetDevice marks MIDI unavailable and frees the library. The device is
  // -1 when byte 6 is 0, otherwise -1000.
  if (SettingsByte(3) == 1 && GGSSetDevice(SettingsByte(6) == 0 ? -1 : -1000, 0) != 0) {
    gMidiAvailable = 0;
    GGSFree();
  }
  if (SpeechLibraryPresent()) LoadSpeechLibrary();
  WriteGameIni(0, gSoftModeFlag, 0);
  ArchiveUseSet(1);
  ArchiveExtensionSet("vorn");
  // The archive key is Game.dat string 2, or empty when Game.dat has fewer strings.
  ArchiveKeyStringSet(gGameInfo.strings.size() > 2 ? gGameInfo.strings[2].c_str() : "");
  SetTransparentColorKey(254, 0, 254);
  // Makes the first RestartGame skip LoadDatabases, which runs just below.
  session.firstPass = true;
  LoadDatabases();
  BuildDatabaseNameIndexes();
  ConstructScene(session.scene);
  gTextResources.LoadIconList();
  SetGraphRestoreCallback(RestoreGraphics);
  ResetFrameControls();
  // Run state 0 sends the first pass, windowed or headless, through the restart point.
  gGameSystem.runState = 0;
  gGameSystem.mapLoadFailed = false;
  return 1;
}

bool PlayGame(const GameOptions& options, GameSession& session) {
  if (options.headless) {
    // When the loop ends, frame is the first frame not played. After all N frames it is N + 1;
    // when pass k fails, it is k, and no screenshot was taken at k.
    int frame = 1;
    for (; frame <= options.frames; ++frame) {
      if (!RunHeadlessPass(session)) break;
      for (const auto& [at, file] : options.screenshots) {
        // A nonzero result from SaveScreenAreaPng is a failure. Several screenshots may share a
        // frame, and each one is written.
        if (at != frame || SaveScreenAreaPng(0, 0, 640, 480, file.c_str(), 9) == 0) continue;
        (void)std::fprintf(stderr, "%s: the screenshot file %s could not be written\n", options.command.c_str(),
                           platform::Cp932ToUtf8(file).c_str());
        return false;
      }
    }
    // A game that ended early leaves later screenshots unwritten.
    for (const auto& [at, file] : options.screenshots) {
      // With 100 frames and a game that ends at pass 40, screenshots at 40 and at 50 are both
      // reported as unwritten.
      if (at < frame) continue;
      (void)std::fprintf(stderr, "%s: the game ended before the screenshot of frame %d\n", options.command.c_str(), at);
      return false;
    }
    return true;
  }
  for (;;) {
    // Each round of this loop is one restart. The run state leaves 1 either as 0, a return to the
    // title that goes round again, or as -1, the end. A failed message round or scene also forces
    // -1.
    RestartGame(session.firstPass);
    session.firstPass = false;
    while (gGameSystem.runState == 1) {
      if (RunMessageLoopRound() != 0 || RunSceneMode(session.scene) != 0) gGameSystem.runState = -1;
    }
    if (gGameSystem.runState == -1) break;
  }
  return true;
}

void ShutDownGame(GameSession& session) {
  // Graphs and sound handles are released before the media library ends.
  ReleaseAllGraphs(0);
  DeleteAllSoundHandles(0);
  ResetFontSystem();
  EndMediaLibrary();
  SetNoticeOutput(NoticeOutput::Report);
  if (SettingsByte(3) == 1) GGSFree();
  // The start flag goes back to 0 and the frame-skip mode in use is saved.
  WriteGameIni(0, gSoftModeFlag, gFrameSkipMode);
  DestroyScene(session.scene);
  // Returns to the game folder before the fonts are removed, as StartGame's failure path also
  // does.
  platform::CurrentDirectorySet(gExeFolderPath);
  RemoveFonts(session.fonts);
  FreeSpeechLibrary();
}
