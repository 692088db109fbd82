# Systems half of the foundation: time, variant, identifiers, files, strings,
# logging and threads. easylogging++ ships as source and is built in here.
set(ORVANE_EASYLOGGING_SOURCE /usr/include/easylogging++.cc)

set(FOUNDATION_SYS_SOURCES
    Common.cpp
    CoordinateConversion.cpp
    FileManager.cpp
    FrameKeeper.cpp
    Log.cpp
    RenderThread.cpp
    Semaphore.cpp
    StringUtil.cpp
    ThreadPool.cpp
    TimeData.cpp
    TimeDuration.cpp
    TimeUnit.cpp
    Unique.cpp
    Variant.cpp
    ${ORVANE_EASYLOGGING_SOURCE})

# Thread-safe logger, no default log file, no signal handlers, a fatal
# message never aborts the process (flag 8 = DisableApplicationAbortOnFatalLog),
# and lines go to standard error: a host's standard output is its own.
set(FOUNDATION_SYS_DEFINES
    ELPP_CUSTOM_COUT=std::cerr
    ELPP_THREAD_SAFE
    ELPP_NO_DEFAULT_LOG_FILE
    ELPP_DISABLE_DEFAULT_CRASH_HANDLING
    ELPP_DISABLE_LOG_FILE_FROM_ARG
    ELPP_DEFAULT_LOGGING_FLAGS=8)

# Threads are linked by the library itself (Threads::Threads).
set(FOUNDATION_SYS_DEPS)

# Third-party source: not ours to keep warning-free.
set_source_files_properties(${ORVANE_EASYLOGGING_SOURCE} PROPERTIES COMPILE_OPTIONS "-w")
