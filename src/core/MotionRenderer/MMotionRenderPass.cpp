// The render pass: the sorted draw list of one frame through the handler's
// back-end operations.
#include <algorithm>
#include <cmath>

#include "core/MotionRenderer/BlendModes.h"
#include "core/MotionRenderer/MMotionRenderHandler.h"
#include "foundation/DebugOutput.h"

namespace {

// The stencil type of a mask record.
enum : std::uint32_t {
    STENCIL_KIND_MASK = 0x3,
    STENCIL_INNER = 1,
    STENCIL_OUTER = 2,
    STENCIL_COMPOSITE = 0x4,
};

// A record's mask is the record of an ancestor layer, so a mask chain is no
// longer than the deepest chain of nested layers of a player tree. The bound
// only keeps a broken chain (a loop) from running for ever.
constexpr unsigned MASK_CHAIN_MAX = (MOTION_MAX_LAYER_DEPTH + 1) * MOTION_MAX_PLAYER_DEPTH;

// The mask work of one frame: links of mask chains walked and members drawn
// into masks. A mask is built again whenever the records' mask changes in
// the sorted list, so records that interleave under large masks would
// otherwise cost records times mask members; a well-formed frame spends a
// few hundred.
constexpr std::uint64_t MASK_WORK_MAX = 4 * static_cast<std::uint64_t>(MOTION_MAX_LAYERS);

// A blur radius beyond this (model units) is drawn as this: an archive's
// parameter could otherwise ask for millions of passes.
constexpr int BLUR_MAX_RADIUS = 8192;

// The blur pass radii; pass k is drawn with the effect parameters k and k + 5.
constexpr int BLUR_PASS_RADII[5] = {1, 2, 3, 6, 9};

using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;

// Visits mask and then each link's mask in turn, stopping at null or after MASK_CHAIN_MAX links.
template <class Visit>
void walkMaskChain(const DrawFrameInfo* mask, Visit visit)
{
    unsigned steps = 0;
    for (const DrawFrameInfo* m = mask; m != nullptr && steps < MASK_CHAIN_MAX; m = m->mask, ++steps)
        visit(m);
}

// Takes the work of building mask from what the frame has left; false,
// having spent what was left, when it costs more.
bool spendMaskWork(const DrawFrameInfo* mask, std::uint64_t& left)
{
    // Each link costs 1, and a composite link also costs one per child: a plain link followed by a
    // composite of 3 children costs 1 + 1 + 3 = 5. Counting stops once the work passes what is
    // left, so a looping chain ends here too.
    std::uint64_t work = 0;
    for (const DrawFrameInfo* m = mask; m != nullptr && work <= left; m = m->mask) {
        work += 1;
        if ((m->stencilType & STENCIL_COMPOSITE) != 0)
            work += m->children.size();
    }
    if (work > left) {
        left = 0;
        return false;
    }
    left -= work;
    return true;
}

bool isDrawn(const DrawFrameInfo* record)
{
    // Masking with BLEND_MODE_MASK drops the 0xF0 bits, among them BLEND_FLAG_DOUBLE_COLOR, so a
    // hidden mode stays hidden with that flag set.
    return !record->skip && record->opacity != 0 && (record->blend & BLEND_MODE_MASK) != BLEND_MODE_HIDDEN;
}

} // namespace

// Remembers what the back end was last told (texture, filter, blend, clip record, mask), so each
// record sends only what changed; the validity flags decide whether records are drawn.
struct MMotionRenderHandler::PassState {
    Rect origClip;
    Rect curClip;
    Rect maskClip;
    bool clipIsValid = true;
    bool maskClipIsValid = false;
    bool totalClipIsValid = true;
    bool maskRegionClipping = false;
    bool embedPass = false;
    int texId = -1;
    int filterType = 0;
    std::uint32_t filterColor = 0;
    std::uint32_t blend = 0;
    float blendParam = 0.0f;
    const Rect* clipRect = nullptr;
    const DrawFrameInfo* mask = nullptr;
    // The current mask could not be built: its records are not drawn.
    bool maskLeftOut = false;
    std::uint64_t maskWorkLeft = MASK_WORK_MAX;
};

void MMotionRenderHandler::OnRender()
{
    // The clip in force on entry bounds every clip of the pass and is restored at the end.
    PassState s;
    s.origClip = GetClipRect();
    s.curClip = s.origClip;
    s.maskClip = Rect::EmptyUnion();
    s.maskRegionClipping = GetMaskRegionClipping();
    s.embedPass = GetTranslucentEmbedPass();
    // Filter and blend are sent outright, so the device matches the zeroed cache in s.
    SetFilter(0, 0);
    SetBlendMode(0, 0.0f);

    for (std::uint32_t i = 0; i < mDrawList.size(); ++i) {
        const DrawFrameInfo* r = mDrawList[i];
        if (!isDrawn(r))
            continue;
        const std::uint32_t mode = r->blend & BLEND_MODE_MASK;

        // A change of mask resets the mask clip. Going back to no mask recomputes the clip without
        // it and clears the stencil.
        if (r->mask != s.mask) {
            s.mask = r->mask;
            s.maskClip = Rect::EmptyUnion();
            s.maskLeftOut = false;
            if (s.mask == nullptr) {
                UpdateClip(s.curClip, s.maskClip, &s.clipIsValid, &s.maskClipIsValid, &s.totalClipIsValid);
                ClearMask();
            } else if (spendMaskWork(s.mask, s.maskWorkLeft)) {
                BuildMask(s, i);
            } else {
                s.maskLeftOut = true;
                if (!mMaskWorkReported) {
                    mMaskWorkReported = true;
                    DEBUG_PRINTF("mask work beyond %llu in a frame: records under further masks are left out\n",
                                 static_cast<unsigned long long>(MASK_WORK_MAX));
                }
            }
        }
        if (s.maskLeftOut)
            continue;
        // Clips are compared by pointer, so a different pointer is reprojected even when the
        // rectangles are equal.
        if (r->clipRect != s.clipRect)
            ChangeClip(s, r->clipRect);
        // A record is not drawn when its clip is empty or when that clip does not overlap the mask
        // clip.
        if (!s.clipIsValid || !s.totalClipIsValid)
            continue;

        if (r->texId != s.texId) {
            s.texId = r->texId;
            SetTexture(r->texId);
        }
        if (r->filterType != s.filterType || r->filterColor != s.filterColor) {
            s.filterType = r->filterType;
            s.filterColor = r->filterColor;
            SetFilter(r->filterType, r->filterColor);
        }
        if (r->blend != s.blend || r->blendParam != s.blendParam) {
            s.blend = r->blend;
            s.blendParam = r->blendParam;
            SetBlendMode(static_cast<int>(r->blend), r->blendParam);
        }
        // Blend-buffer modes need the area to capture; blur sets its bounds for each pass in
        // RenderBlur.
        if (getBlendGroup(r->blend) == BLEND_GROUP_BUFFER && mode != BLEND_MODE_BLUR)
            SetBlendBounds(getMeshBounds(r->mesh));

        // The record's corners run round the quad; the device takes the
        // bottom row left to right.
        const std::uint32_t colors[4] = {ConvertColor(r->colors[0]), ConvertColor(r->colors[1]),
                                         ConvertColor(r->colors[3]), ConvertColor(r->colors[2])};
        // A record also counts as translucent when the low byte of any converted corner colour is
        // below 0xFF.
        bool translucent = (r->flags & DRAW_FLAG_TRANSLUCENT) != 0;
        for (std::uint32_t c : colors)
            translucent = translucent || (c & 0xFFu) < 0xFFu;

        if (mode == BLEND_MODE_BLUR) {
            RenderBlur(r->blend, r->blendParam, colors, r);
            continue;
        }
        // In the embed pass a translucent normal record is drawn twice: first in the embed mode
        // with its 0xF0 flag bits kept, then in its own blend, which is sent again so the cache in
        // s still holds.
        if (s.embedPass && mode == BLEND_MODE_NORMAL && translucent) {
            SetBlendMode(static_cast<int>((r->blend & 0xF0u) | BLEND_MODE_EMBED), 0.0f);
            DrawMesh(r, colors, static_cast<int>(r->flags));
            SetBlendMode(static_cast<int>(r->blend), r->blendParam);
        }
        DrawMesh(r, colors, static_cast<int>(r->flags));
    }

    // The last mask's stencil is cleared and the entry clip is restored for whatever draws next.
    if (s.mask != nullptr)
        ClearMask();
    SetClipRect(s.origClip);
}

void MMotionRenderHandler::BuildMask(PassState& s, std::uint32_t index)
{
    const DrawFrameInfo* mask = s.mask;
    // With mask-region clipping, the scissor is narrowed to where this run of records overlaps the
    // inner masks, projected and rounded outward: (10.4, 5.2)-(20.1, 9.8) becomes (10, 5)-(21,
    // 10), then inset by -2 on each axis.
    if (s.maskRegionClipping) {
        Rect masked;
        Rect total;
        GetMaskedRegion(&masked, mDrawList, index, mask);
        if (GetMaskRegion(&total, mask)) {
            const Rect both = masked & total;
            if (both.IsValid()) {
                const Rect p = ProjectRect(both);
                s.maskClip = Rect(std::floor(p.left), std::floor(p.top), std::ceil(p.right), std::ceil(p.bottom));
                s.maskClip.Inset(-2.0f, -2.0f);
            }
        }
    }
    // When the mask clip is empty, or does not overlap the entry clip, the mask is built under the
    // entry clip.
    const Rect maskDrawClip = s.maskClip & s.origClip;
    SetClipRect(s.maskClip.IsValid() && maskDrawClip.IsValid() ? maskDrawClip : s.origClip);

    // Mask drawing uses blend 0; the cache is reset so that the next record sends its own blend
    // again.
    s.blend = 0;
    s.blendParam = 0.0f;
    SetBlendMode(0, 0.0f);

    bool hasOuter = false;
    walkMaskChain(mask, [&](const DrawFrameInfo* m) {
        hasOuter = hasOuter || (m->stencilType & STENCIL_KIND_MASK) == STENCIL_OUTER;
    });
    // The reference starts at 1 if the chain holds an outer link, else at 0, and rises after each
    // inner link. Inner links are prepared first, then outer ones, each group in chain order. Two
    // inner links and one outer get refs 1, 2 and 3, and EndCreateMask receives 3.
    int ref = hasOuter ? 1 : 0;
    BeginCreateMask(ref);
    for (std::uint32_t kind : {std::uint32_t(STENCIL_INNER), std::uint32_t(STENCIL_OUTER)}) {
        walkMaskChain(mask, [&](const DrawFrameInfo* m) {
            if ((m->stencilType & STENCIL_KIND_MASK) != kind)
                return;
            if (kind == STENCIL_INNER) {
                SetAlphaMulAdd(m->alphaTest, m->alphaMul, m->alphaAdd);
                PrepareInnerMask(ref);
                ++ref;
            } else {
                // The outer mask keeps what the inner test would drop.
                SetAlphaMulAdd(m->alphaTest, m->alphaMul, 1.0f - m->alphaMul - m->alphaAdd);
                PrepareOuterMask(ref);
            }
            // A composite link draws its non-null, unskipped children into the mask instead of
            // itself.
            if ((m->stencilType & STENCIL_COMPOSITE) != 0) {
                for (const DrawFrameInfo* child : m->children) {
                    if (child != nullptr && !child->skip)
                        DrawMaskRecord(s, child);
                }
            } else if (!m->skip) {
                DrawMaskRecord(s, m);
            }
        });
    }
    EndCreateMask(ref);
    UpdateClip(s.curClip, s.maskClip, &s.clipIsValid, &s.maskClipIsValid, &s.totalClipIsValid);
    s.texId = -1;
}

void MMotionRenderHandler::DrawMaskRecord(PassState& s, const DrawFrameInfo* record)
{
    if (record->texId != s.texId) {
        s.texId = record->texId;
        SetTexture(record->texId);
    }
    if (record->clipRect != s.clipRect)
        ChangeClip(s, record->clipRect);
    // Mask members are drawn white and unmodulated, and are passed over while their own clip is
    // empty.
    if (s.clipIsValid) {
        const std::uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        DrawMesh(record, white, DRAW_FLAG_NO_MODULATE);
    }
}

void MMotionRenderHandler::ChangeClip(PassState& s, const Rect* clipRect)
{
    s.clipRect = clipRect;
    // A clip rectangle is projected to the screen and cut to the entry clip; null means the entry
    // clip.
    s.curClip = clipRect != nullptr ? ProjectRect(*clipRect) & s.origClip : s.origClip;
    UpdateClip(s.curClip, s.maskClip, &s.clipIsValid, &s.maskClipIsValid, &s.totalClipIsValid);
}

void MMotionRenderHandler::DrawMesh(const DrawFrameInfo* record, const std::uint32_t colors[4], int drawFlags)
{
    const MeshChain* mesh = record->mesh;
    if (mesh == nullptr)
        return;
    RenderMesh(mesh->first, mesh->points.data(), mesh->points.size(), 0.0f, colors, record->left, record->top,
               record->width, record->height, mesh->tw, mesh->th, drawFlags);
}

void MMotionRenderHandler::UpdateClip(const Rect& clip, const Rect& maskClip, bool* clipIsValid,
                                      bool* maskClipIsValid, bool* totalClipIsValid)
{
    *clipIsValid = clip.IsValid();
    *maskClipIsValid = maskClip.IsValid();
    Rect total;
    // The total is the overlap when both clips are valid, otherwise whichever one is. When neither
    // is, no clip is set and the false total flag keeps records from being drawn.
    if (*clipIsValid && *maskClipIsValid) {
        total = clip & maskClip;
        *totalClipIsValid = total.IsValid();
    } else if (*clipIsValid) {
        total = clip;
        *totalClipIsValid = true;
    } else if (*maskClipIsValid) {
        total = maskClip;
        *totalClipIsValid = true;
    } else {
        *totalClipIsValid = false;
    }
    if (*totalClipIsValid)
        SetClipRect(total);
}

bool MMotionRenderHandler::GetMaskRegion(Rect* out, const DrawFrameInfo* mask) const
{
    *out = Rect::EmptyUnion();
    bool added = false;
    walkMaskChain(mask, [&](const DrawFrameInfo* m) {
        // Outer links add nothing to the region. A composite counts only when the union of its
        // members is valid.
        if ((m->stencilType & STENCIL_KIND_MASK) == STENCIL_OUTER)
            return;
        if ((m->stencilType & STENCIL_COMPOSITE) != 0) {
            Rect members = Rect::EmptyUnion();
            for (const DrawFrameInfo* child : m->children) {
                if (child != nullptr && !child->skip)
                    members |= getMeshBounds(child->mesh);
            }
            if (members.IsValid()) {
                *out |= members;
                added = true;
            }
        } else if (!m->skip) {
            *out |= getMeshBounds(m->mesh);
            added = true;
        }
    });
    return added;
}

bool MMotionRenderHandler::GetMaskedRegion(Rect* out, const DrawList& list, std::uint32_t first,
                                           const DrawFrameInfo* mask) const
{
    *out = Rect::EmptyUnion();
    bool added = false;
    // The run ends at the first drawn record under another mask; records that are not drawn do not
    // break it.
    for (std::size_t i = first; i < list.size(); ++i) {
        const DrawFrameInfo* record = list[i];
        if (!isDrawn(record))
            continue;
        if (record->mask != mask)
            break;
        *out |= getMeshBounds(record->mesh);
        added = true;
    }
    return added;
}

void MMotionRenderHandler::RenderBlur(std::uint32_t blend, float blendParam, const std::uint32_t colors[4],
                                      const DrawFrameInfo* record)
{
    const Rect screen = GetScreenBounds();
    // The parameter scales the larger screen side: 0.01 on a 1920 by 1080 screen gives 19.2 + 0.5
    // = 19.7, truncated to 19.
    const float radius = blendParam * std::max(screen.Width(), screen.Height()) + 0.5f;
    // NaN and every radius that truncates to 0 or less give no pass.
    if (!(radius >= 1.0f))
        return;
    int n = radius >= static_cast<float>(BLUR_MAX_RADIUS) ? BLUR_MAX_RADIUS : static_cast<int>(radius);
    const Rect bounds = getMeshBounds(record->mesh);
    // Each pass takes the largest radius in BLUR_PASS_RADII that is not above what remains. 19
    // splits into 9, 9 and 1, drawn with the parameter pairs (4, 9), (4, 9) and (0, 5). Because n
    // is at least 1, k never drops below 0.
    while (n > 0) {
        int k = 4;
        while (n < BLUR_PASS_RADII[k])
            --k;
        n -= BLUR_PASS_RADII[k];
        SetBlendMode(static_cast<int>(blend), static_cast<float>(k));
        SetBlendBounds(bounds);
        DrawMesh(record, colors, static_cast<int>(record->flags));
        SetBlendMode(static_cast<int>(blend), static_cast<float>(k + 5));
        SetBlendBounds(bounds);
        DrawMesh(record, colors, static_cast<int>(record->flags));
    }
}

Rect getMeshBounds(MMotionPlayer::MeshChain* mesh)
{
    if (mesh == nullptr)
        return Rect::EmptyUnion();
    // Bounds are computed once and cached in the mesh, so a change to the points has to clear
    // boundsValid. A mesh with no points caches the empty union.
    if (!mesh->boundsValid) {
        Rect bounds = Rect::EmptyUnion();
        for (const Vec2f& p : mesh->points)
            bounds |= Rect(p.x, p.y, p.x, p.y);
        mesh->bounds = bounds;
        mesh->boundsValid = true;
    }
    return mesh->bounds;
}
