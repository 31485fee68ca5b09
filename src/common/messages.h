// Every text that the engine writes. The compiler turns them into code page 936 and checks each against
// its arguments. Hosts match on these texts, so they do not change. docs/messages.md gives their meaning.
#pragma once

#include "platform/text.h"

namespace trovan::msg {

// The log
inline constexpr char kLogLine[] = "\r\n%02d.%02d %02d:%02d:%02d |%s%s";
inline constexpr char kPrefixInfo[] = "    ";
inline constexpr char kPrefixError[] = "错误--";
inline constexpr char kPrefixWarning[] = "  警告--";
inline constexpr WideChar kWideLogLine[] = TROVAN_WIDE("\r\n%02d.%02d %02d:%02d:%02d |%s%s");
inline constexpr WideChar kWidePrefixInfo[] = TROVAN_WIDE("    ");
inline constexpr WideChar kWidePrefixError[] = TROVAN_WIDE("错误--");
inline constexpr WideChar kWidePrefixWarning[] = TROVAN_WIDE("  警告--");

// The engine
inline constexpr char kNetworkInitFailed[] = "初始化网络失败";
inline constexpr char kOutOfMemory[] = "无法分配内存";
inline constexpr char kInternalError[] = "发生内部错误：%s";
inline constexpr char kPathTooLong[] = "路径太长：%s";
inline constexpr char kDestroyInCallback[] = "不能在回调中销毁引擎";

// Files and folders
inline constexpr char kReadFileFailed[] = "读取文件%s失败，错误码%d";
inline constexpr char kNotAFolder[] = "无法创建目录%s，同名的对象已经有了，但是不是目录";
inline constexpr char kMakeFolderFailed[] = "无法创建目录%s，错误码%d";
inline constexpr char kCreateFileFailed[] = "无法创建文件%s，错误码%d";
inline constexpr char kOpenFileFailed[] = "无法打开文件%s，错误码%d";
inline constexpr char kCopyFileFailed[] = "复制文件%s -> %s失败（%d）";
inline constexpr char kMoveFileFailed[] = "移动文件%s -> %s失败（%d）";
inline constexpr char kTreeCopyMakeFolderFailed[] = "复制目录时，创建目录%s失败（%d）";
inline constexpr char kTreeCopyFileFailed[] = "复制目录时，复制文件%s -> %s失败（%d）";
inline constexpr char kTreeCopyLinkSkipped[] = "复制目录时，跳过链接%s";
inline constexpr char kTreeMoveMakeFolderFailed[] = "移动目录时，创建目录%s失败（%d）";
inline constexpr char kTreeMoveFileFailed[] = "移动目录时，移动文件%s -> %s失败（%d）";
inline constexpr char kTreeMoveRemoveFolderFailed[] = "移动目录时，删除目录%s失败（%d）";
inline constexpr char kRemoveFolderFailed[] = "删除目录%s失败（%d）";
inline constexpr char kListFolderFailed[] = "读取目录%s失败（%d）";
inline constexpr char kDestinationIsLink[] = "目标%s是链接，不能写入";
inline constexpr char kFolderIntoItself[] = "不能把目录%s复制或移动到它自己里面：%s";

// Lists
inline constexpr char kXmlCreateFailed[] = "无法创建XMLDOC对象";
inline constexpr char kXmlUnreadable[] = "无法读取xml文件";
inline constexpr char kXmlHasNoFiles[] = "无法读取xml文件节点list/files/file得到要同步的文件";
inline constexpr char kUnsafeLocalPath[] = "列表中的文件路径不合法：%s";
inline constexpr char kSyncListCount[] = "从同步列表文件中得到共有%d个文件要同步";
inline constexpr char kReplaceListCount[] = "从替换文件中得到共有%d个文件要替换";
inline constexpr char kNoBeforeCommands[] = "没有同步前需要执行的命令";
inline constexpr char kNoAfterCommands[] = "没有同步后需要执行的命令";
inline constexpr char kNoServerSettings[] = "没有服务器相关数据";
inline constexpr char kAlreadySynced[] = "%s已经同步过了";
inline constexpr char kFilesLeftToSync[] = "去除已经同步过的文件后，还有%d个文件要同步";
inline constexpr char kAlreadyDownloaded[] = "%s已经下载好了";
inline constexpr char kFilesGrouped[] = "要下载%d个文件可以分成%d个分组";

// The network
inline constexpr char kProxyKeyMissing[] = "无法打开注册表键得到代理设置";
inline constexpr char kProxyTypeMissing[] = "无法查询键值得到代理设置";
inline constexpr char kSettingNetOptions[] = "设置网络选项";
inline constexpr char kSettingProxy[] = "设置代理服务器";
inline constexpr char kDirectDownloadFailed[] = "download single file err=%d";

// One file's download
inline constexpr char kDownloadStart[] = "开始下载%s";
inline constexpr char kNoEasyHandle[] = "没有下载服务器URL，或者网络初始化失败";
inline constexpr char kResuming[] = "启动断点续传";
inline constexpr char kResumeSizeUnknown[] = "无法得到已经下载文件的长度，所以从头开始下载";
inline constexpr char kResumeFileEmpty[] = "已经下载的文件长度为0，所以从头开始下载";
inline constexpr char kResumeFileTooLong[] = "已经下载的文件不是要下载的文件，所以删除并从头开始下载";
inline constexpr char kResumePosition[] = "断点续传位置：%d";
inline constexpr char kServerCannotResume[] = "服务器不支持断点续传，所以从头开始下载";
inline constexpr char kListedSizeZero[] = "配置错误，要下载的文件大小为0";
inline constexpr char kNoGetUrlCallback[] = "没有设置geturl回调";
inline constexpr char kDownloadSucceeded[] = "%s下载成功";
inline constexpr char kDownloadFailed[] = "%s下载失败，过3秒断点续传";
inline constexpr char kDownloadErrorText[] = "下载错误码：%s";
inline constexpr char kBadHttpStatus[] = "服务器返回了HTTP状态码%d";
inline constexpr char kMemoryFileOverflow[] = "内存文件下载的数据超出配置的大小";
inline constexpr char kByteCountOverflow[] = "下载的数据超出了4GB的上限";
inline constexpr char kWriteFailed[] = "写入下载数据失败，错误码%d";
inline constexpr char kWriteShort[] = "写入下载数据的长度不匹配";
inline constexpr char kProgress[] = "%.1fK/%.1fK %.02f%%";
inline constexpr char kProgressWithoutSize[] = "%.1fK";
inline constexpr char kDownloadAborted[] = "%s下载强行终止";
inline constexpr char kCrcMismatch[] = "%s下载的文件和服务器上的crc不匹配";

// A sync
inline constexpr char kSyncStart[] = "开始同步";
inline constexpr char kSyncStartRule[] = "开始同步----------------------------";
inline constexpr char kSyncStop[] = "停止同步";
inline constexpr char kSyncStopRule[] = "--------------------------停止同步";
inline constexpr char kSyncWhileClosing[] = "引擎正在销毁，无法开始同步";
inline constexpr char kStateFileFailed[] = "无法写入状态文件%s，错误码%d";
inline constexpr char kDownloadThreadExists[] = "下载线程已经存在";
inline constexpr char kDownloadThreadFailed[] = "无法创建下载线程";
inline constexpr char kDownloadThreadEntered[] = "进入下载线程";
inline constexpr char kDownloadThreadStopped[] = "用户停止了下载线程";
inline constexpr char kDownloadThreadExited[] = "下载线程退出了";
inline constexpr char kStagingFolderFailed[] = "无法创建下载用的临时目录";
inline constexpr char kNoListData[] = "没有有效的xml文件数据";
inline constexpr char kGroupDownloadStart[] = "开始下载新的分组任务，共有%d个文件";
inline constexpr char kDownloadingFileAt[] = "开始下载第%d个文件";
inline constexpr char kGroupDownloaded[] = "该分组任务成功下载了";
inline constexpr char kAllGroupsDownloaded[] = "所有分组都下载完成了，退出下载线程";

// The replace thread and the replace run
inline constexpr char kReplaceStart[] = "开始替换";
inline constexpr char kReplaceStartRule[] = "开始替换----------------------------";
inline constexpr char kReplaceStop[] = "停止替换";
inline constexpr char kReplaceThreadExists[] = "替换线程已经存在";
inline constexpr char kReplaceThreadFailed[] = "无法创建替换线程";
inline constexpr char kReplaceThreadEntered[] = "进入替换线程";
inline constexpr char kReplaceThreadStopped[] = "用户停止了替换线程";
inline constexpr char kReplaceThreadExited[] = "替换线程退出了";
inline constexpr char kDownloadNotFinished[] = "下载没有成功完成，所以现在无法替换";
inline constexpr char kCannotWaitForReplace[] = "无法等待替换线程，所以现在无法替换";
inline constexpr char kNothingToReplace[] = "没有搜索到要替换的文件";
inline constexpr char kAnnounceGroupBegin[] = "通告功能%d开始更新";
inline constexpr char kAnnounceGroupDone[] = "通告功能%d更新成功";
inline constexpr char kAnnounceGroupFailed[] = "通告功能%d更新失败";
inline constexpr char kGroupReplaceStart[] = "开始替换新的分组任务%d，共有%d个文件";
inline constexpr char kReplacingFileAt[] = "开始替换第%d个文件";
inline constexpr char kGroupReplaced[] = "分组任务%d替换成功了，开始删除临时文件";
inline constexpr char kGroupReplaceFailed[] = "分组任务%d替换失败了，开始回滚";

// One group's files
inline constexpr char kReplacingFile[] = "开始替换文件：%s";
inline constexpr char kFileNotDownloaded[] = "文件还没有下载成功";
inline constexpr char kStagedFileMissing[] = "没有找到下载完成的文件";
inline constexpr char kBackupDone[] = "备份 %s 为 %s 成功";
inline constexpr char kBackupFailed[] = "备份 %s 为 %s 失败(错误代码:%d)";
inline constexpr char kInstallDone[] = "替换 %s -> %s 成功";
inline constexpr char kInstallFailed[] = "替换 %s -> %s 失败(错误代码:%d)";
inline constexpr char kRollingBackFile[] = "开始回滚文件%d：%s";
inline constexpr char kNoBackup[] = "备份文件不存在：%s";
inline constexpr char kLeftoverBackupKept[] = "备份文件是以前留下的，不回滚：%s";
inline constexpr char kNewFileDeleted[] = "删除新文件成功：%s";
inline constexpr char kNewFileDeleteFailed[] = "删除新文件失败(错误代码:%d)：%s";
inline constexpr char kRestoreDone[] = "回滚 %s 为 %s 成功";
inline constexpr char kRestoreFailed[] = "回滚 %s 为 %s 失败(错误代码:%d)";
inline constexpr char kRollbackDone[] = "回滚文件完成";
inline constexpr char kDeletingTempFile[] = "开始删除临时文件%d：%s";
inline constexpr char kStagedFileDeleted[] = "删除临时下载文件 %s 成功";
inline constexpr char kStagedFileDeleteFailed[] = "删除临时下载文件 %s 失败(错误代码:%d)";
inline constexpr char kBackupDeleted[] = "删除临时备份文件 %s 成功";
inline constexpr char kBackupDeleteFailed[] = "删除临时备份文件 %s 失败(错误代码:%d)";
inline constexpr char kTempFilesDeleted[] = "删除临时文件完成";

// Commands
inline constexpr char kRunningCommand[] = "开始执行命令行：%s";
inline constexpr char kUnknownCommand[] = "未支持的命令：%s";
inline constexpr char kCommandTooLong[] = "命令行太长：%s";
inline constexpr char kNeedsArguments[] = "命令格式不对，需要%d个参数";
inline constexpr char kNeedsOneOrTwoArguments[] = "命令格式不对，需要1个或者2个参数";
inline constexpr char kDeleteFileFailed[] = "删除文件%s失败（%d）";
inline constexpr char kDecompressUnimplemented[] = "cmd解压缩未实现";
inline constexpr char kHostFolderProtected[] = "不能删除或移动程序目录及其上级目录：%s";
inline constexpr char kIniKeyFailed[] = "设置ini文件键%s,app=%s, key=%s, value=%s失败";
inline constexpr char kIniSectionFailed[] = "设置ini文件段%s,app=%s, value=%s失败";
inline constexpr char kStartingProcess[] = "要创建进程：%s";
inline constexpr char kProcessStarted[] = "创建进程成功";
inline constexpr char kProcessStartFailed[] = "创建进程%s失败";
inline constexpr char kProcessToEnd[] = "待终止进程：%s(%d)";
inline constexpr char kProcessEnded[] = "终止进程%s完成";
inline constexpr char kNoRightToEnd[] = "无足够权限";
inline constexpr char kProcessNotFound[] = "未找到进程";

}  // namespace trovan::msg
