// The script-hook tree: its root in the environment, nodes by path, and path escaping.
//
// Paths are slash-separated; a "/" written after "\" belongs to the name, and every "\" is
// dropped from a name. Names longer than 64 units are cut to 64 when looked up.
#pragma once

#include "ScriptHook/PixScriptHookNode.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

// Longest path the add and remove functions accept, in UTF-16 units.
constexpr unsigned ScriptHookPathMax = 384;

// The root kept in the environment's pointer variable "ScriptHookRootNode" (no reference held).
ZAMTA_KERNEL_API PixScriptHookNode* GetScriptHookRootNode(PixEnvironment* env);
ZAMTA_KERNEL_API void SetScriptHookRootNode(PixEnvironment* env, PixScriptHookNode* node);

// The node at path below node, with a reference held for the caller, or null. One leading "/"
// is skipped; an empty path gives node itself.
ZAMTA_KERNEL_API PixScriptHookNode* ScriptHookNodeAtPath(PixScriptHookNode* node, const WChar* path);

// Adds child under the name after the path's last separator, in the container the rest of the
// path names (node itself when there is no separator). On success the container takes over the
// caller's reference on child. Error when the path is longer than ScriptHookPathMax, the name
// is empty or the container is missing, unmodifiable or refuses the child.
ZAMTA_KERNEL_API Result AddScriptHookNodeAtPath(PixScriptHookNode* node, PixScriptHookContainedNode* child,
                                                const WChar* path);
ZAMTA_KERNEL_API Result RemoveScriptHookNodeAtPath(PixScriptHookNode* node, const WChar* path);

// As above from the environment's root; Error when no root is set.
ZAMTA_KERNEL_API Result AddScriptHookNodeToRoot(PixEnvironment* env, PixScriptHookContainedNode* child,
                                                const WChar* path);
ZAMTA_KERNEL_API Result RemoveScriptHookNodeFromRoot(PixEnvironment* env, const WChar* path);

// Puts escape before every escape and special character of text, a buffer of capacity units.
// Returns the new length; text is rewritten only when something was escaped. When the escaped
// text and its terminator would not fit, text is left as it is and the result is -1.
ZAMTA_KERNEL_API int AddEscapingToString(WChar* text, size_t capacity, WChar escape, WChar special);
// Removes every escape character from text; returns the new length.
ZAMTA_KERNEL_API int RemoveEscapingFromString(WChar* text, WChar escape);
