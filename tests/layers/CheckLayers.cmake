# Each layer of the application compiles against an include root of its own
# (cmake/ZwLayers.cmake). This proves that what a layer must not use is not there for it: for
# every layer, a probe that includes a header of a layer above (by the root and by a relative
# path from inside the root) must fail to compile with that layer's include directories, and
# a probe of what it may use must compile. Run by ctest:
#   cmake -DCOMPILER=<c++> -DLAYERS=<build>/layers -DSOURCES=<checkout> -DINCLUDES_<layer>=<dir|dir...> -P CheckLayers.cmake
# -DONLY=<layer|climbing>... runs only those layers' probes (climbing: only the check of relative
# includes below); ctest runs each as a test of its own, so that they run side by side.

# Run as a script: the if() of lists below needs the policies of this CMake.
cmake_policy(VERSION 3.25)

# layer: the headers it must not reach; then the ones it must reach.
set(deny_model ../app/ContentView.h WindowManagement/AppState.h Services/Preferences.h ViewModels/MainWindow/MainWindowViewModel.h
  Views/Common/SymbolIcon.h ContentView.h)
set(allow_model Git/Repository.h Models/FileItem.h Extensions/NamedColor.h)
# The parts of a Repository made from its context see neither each other nor the whole: each
# compiles through a root without the others, its probes inside Git/ so that "../<header>" is a
# part's same-folder include.
set(git_parts RepositoryDiff.h RepositoryCommit.h RepositoryResolve.h RepositoryBranchActions.h RepositoryFileActions.h)
set(git_wholes Repository.h RepositoryActions.h)
foreach(part diff:RepositoryDiff.h commit:RepositoryCommit.h resolve:RepositoryResolve.h
             branch:RepositoryBranchActions.h files:RepositoryFileActions.h)
  string(REPLACE ":" ";" pair ${part})
  list(GET pair 0 name)
  list(GET pair 1 own)
  set(probe_in_git_${name} Git)
  set(deny_git_${name})
  foreach(header IN LISTS git_parts git_wholes)
    if(NOT header STREQUAL own)
      list(APPEND deny_git_${name} ${header} Git/${header})
    endif()
  endforeach()
  set(allow_git_${name} Git/RepositoryContext.h Git/${own} Git/GitOperations.h Git/ChangedPaths.h
    Git/StagedRenames.h Git/PathListText.h Git/IndexSnapshot.h Models/DiffLine.h)
endforeach()
set(deny_services WindowManagement/NotificationNames.h ViewModels/MainWindow/MainWindowViewModel.h
  Pipeline/RepositoryLoader.h Views/Common/SymbolIcon.h ContentView.h)
set(allow_services Services/AppServices.h Git/Repository.h)
set(deny_window ViewModels/MainWindow/MainWindowViewModel.h Pipeline/RepositoryLoader.h Views/Common/SymbolIcon.h
  ContentView.h)
set(allow_window WindowManagement/AppState.h Services/NotificationCenter.h)
# The repository pipeline sits below the window's models and sees neither them nor the window's state.
set(deny_pipeline ViewModels/MainWindow/RepositoryViewModel.h ViewModels/Tree/FileTreeModel.h
  WindowManagement/AppState.h Views/Common/SymbolIcon.h ContentView.h)
set(allow_pipeline Pipeline/RepositoryLoader.h Pipeline/RepositoryWatch.h Pipeline/RefreshWork.h
  Services/ClaudeWatcher.h Services/Logger.h Git/Repository.h)
# The loader knows nothing of the watch that follows it: not the watch, its scheduler or the folder
# watcher. Its probes sit inside Pipeline/, so "../RepositoryWatch.h" is the loader's same-folder include.
set(probe_in_pipeline_loader Pipeline)
set(deny_pipeline_loader RepositoryWatch.h Pipeline/RepositoryWatch.h RefreshScheduler.h Pipeline/RefreshScheduler.h
  Services/ClaudeWatcher.h Services/InotifyWatcher.h ViewModels/MainWindow/RepositoryViewModel.h)
set(allow_pipeline_loader Pipeline/RepositoryLoader.h Pipeline/RefreshWork.h Pipeline/RepositoryBranches.h
  Services/Logger.h Git/Repository.h)
set(deny_viewmodels Views/Common/SymbolIcon.h ContentView.h MainWindowSlots.h)
set(allow_viewmodels ViewModels/MainWindow/MainWindowViewModel.h Pipeline/RepositoryLoader.h Services/AppServices.h)
# Views see their view models and the services a widget draws or asks with, nothing that does work;
# of the kit, its platform helpers and the few values their view models hand them.
set(deny_views Services/AppServices.h Services/AnthropicClient.h Services/ToolInstaller.h
  Services/TokenUsageTracker.h Services/NotificationCenter.h Services/Preferences.h
  Services/PreferenceDefaults.h Services/Logger.h Services/NetworkActivityTracker.h
  Services/ZeltoCliBridge.h Services/ChatKeyStore.h Services/TipOfTheDayManager.h
  ContentView.h MainWindowSlots.h ApplicationMain.h DetailPane.h GitHubSheets.h
  GitHub/GitHubService.h GitHub/GitHubEndpoints.h Security/UnifiedKeychainManager.h Security/APIKeyAccounts.h
  Http/MessagesExchange.h ZeltoKit/ZeltoService.h Execution/SpecExecutionEngine.h Views/ConversationView.h
  Git/Repository.h Git/RepositoryContext.h Git/RepositoryActions.h Git/RepositoryDiff.h Git/GitRunner.h
  Git/DiffLoader.h Git/GitClone.h Pipeline/RepositoryLoader.h Pipeline/RepositoryWatch.h Pipeline/RefreshWork.h)
set(allow_views Services/Icons.h Services/Prompter.h Services/FileIconProvider.h Services/LogEntry.h
  ViewModels/MainWindow/MainWindowViewModel.h Views/Common/SymbolIcon.h Views/Detail/DetailView.h
  Platform/Background.h Platform/Clock.h Views/FixedRichText.h Http/ApiError.h Execution/ExecutionLogEntry.h
  Git/RepositoryValues.h Git/DiffSource.h Git/GitOutcome.h Pipeline/RepositorySnapshot.h Pipeline/CommitSelection.h)

# The kit is below the application and the tool, and the tool sees only the kit: neither reaches
# a file of the other trees, by their names or by a path out of its own folder.
set(deny_kit Services/Logger.h app/Services/Logger.h ../app/Services/Logger.h Git/Repository.h
  TextFile.h cli/TextFile.h ../cli/TextFile.h Views/ConversationView.h)
set(allow_kit Platform/Background.h Http/ApiError.h Security/UnifiedKeychainManager.h)
set(deny_cli Services/Logger.h app/Services/Logger.h ../app/Services/Logger.h Git/Repository.h
  Views/ConversationView.h Views/FixedRichText.h ../kit/Views/FixedRichText.h)
set(allow_cli TextFile.h ZeltoMain.h Platform/Background.h Security/UnifiedKeychainManager.h)

set(layers kit cli model git_diff git_commit git_resolve git_branch git_files services window pipeline pipeline_loader
  viewmodels views)
set(climbing ON)
if(DEFINED ONLY)
  foreach(layer IN LISTS ONLY)
    if(NOT layer IN_LIST layers AND NOT layer STREQUAL "climbing")
      message(FATAL_ERROR "no layer ${layer}")
    endif()
  endforeach()
  string(REPLACE ";" "|" only "${ONLY}")
  list(FILTER layers INCLUDE REGEX "^(${only})$")
  if(NOT "climbing" IN_LIST ONLY)
    set(climbing OFF)
  endif()
endif()

set(failures)
foreach(layer IN LISTS layers)
  set(root ${LAYERS}/${layer}/tree)
  if(NOT IS_DIRECTORY ${root})
    message(FATAL_ERROR "no include root ${root}")
  endif()
  string(REPLACE "|" ";" dirs "${INCLUDES_${layer}}")
  list(TRANSFORM dirs PREPEND "-I")
  # Inside the root (or a folder of it), so that a relative include resolves through the
  # layer's own folders.
  set(probes ${root}/zw-probe)
  if(probe_in_${layer})
    set(probes ${root}/${probe_in_${layer}}/zw-probe)
  endif()
  file(MAKE_DIRECTORY ${probes})
  foreach(header IN LISTS deny_${layer})
    # Quoted (the probe's own folder first, then the root) and in angle brackets (the root only).
    foreach(form "\"${header}\"" "\"../${header}\"" "<${header}>" "<../${header}>")
      string(MAKE_C_IDENTIFIER "${form}" name)
      file(WRITE ${probes}/${name}.cpp "#include ${form}\n")
      execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${dirs} ${probes}/${name}.cpp
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      get_filename_component(leaf ${header} NAME)
      if(rc EQUAL 0)
        list(APPEND failures "${layer} can include ${form}")
      elseif(NOT out MATCHES "${leaf}: No such file")
        list(APPEND failures "${layer}: ${form} failed for another reason:\n${out}")
      endif()
    endforeach()
  endforeach()
  set(reach "")
  foreach(header IN LISTS allow_${layer})
    string(APPEND reach "#if !__has_include(\"${header}\")\n#error ${layer} cannot reach ${header}\n#endif\n")
  endforeach()
  file(WRITE ${probes}/reach.cpp "${reach}")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${dirs} ${probes}/reach.cpp
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND failures "${layer}: ${out}")
  endif()
  file(REMOVE_RECURSE ${probes})
endforeach()

# A relative include that climbs out of the tree its file sits in reaches the checkout through
# the build folder inside it ("../../../../app/Git/Repository.h" from a layer's root), where every
# header is: such a spelling is refused wherever it appears, so no root can be walked around.
foreach(tree app kit cli)
  if(NOT climbing)
    break()
  endif()
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCES}/${tree}
    ${SOURCES}/${tree}/*.h ${SOURCES}/${tree}/*.cpp)
  foreach(rel IN LISTS sources)
    file(STRINGS ${SOURCES}/${tree}/${rel} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
      # The folders the file sits below inside its tree, then each step of the include.
      string(REPLACE "/" ";" steps "${rel}")
      list(LENGTH steps depth)
      math(EXPR depth "${depth} - 1")
      string(REPLACE "/" ";" parts "${included}")
      foreach(step IN LISTS parts)
        if(step STREQUAL "..")
          math(EXPR depth "${depth} - 1")
        elseif(NOT step STREQUAL ".")
          math(EXPR depth "${depth} + 1")
        endif()
        if(depth LESS 0)
          list(APPEND failures "${tree}/${rel} climbs out of ${tree}/: ${included}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Layer boundaries not enforced:\n${text}")
endif()
if(layers)
  message(STATUS "${layers}: each reaches only what it may use")
endif()
if(climbing)
  message(STATUS "no relative include climbs out of its tree")
endif()
