// What "shell_emit bytes" writes: line ends and zero bytes, a stretch of
// ANSI bytes above 127, and no line end at the end.
#pragma once

static const char kEmitSample[] = "first\r\n\0second\0\0\r\n\xE9\xFF\x80 end";
