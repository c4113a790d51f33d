/*
 * Builds MKVDTex textures from archive nodes, using one filter selector for both filter
 * directions, and reloads a node's image into a texture it built.
 */
#include "ogl/MOGLResourceHandler.h"

#include "ogl/MKVDTex.h"

MMotionTexture* MOGLResourceHandler::CreateTexture(KVDValue texture, bool linearFilter)
{
    MKVDTex* made = new MKVDTex(texture);
    if (made == nullptr)
        return nullptr;
    const int selector = linearFilter ? 1 : 0;
    made->SetFilter(selector, selector);
    return made;
}

void MOGLResourceHandler::ReloadTexture(MMotionTexture* texture, KVDValue node)
{
    // Every texture of this handler is one it made.
    static_cast<MKVDTex*>(texture)->ReloadImage(node);
}
