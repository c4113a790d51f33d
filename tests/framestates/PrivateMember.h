// Reads a private member of a class this program may not change (the
// lifetime script's player slots, the exported player's character player):
// an explicit instantiation may name a private member, and the friend it
// defines hands out the pointer to it. A tag declares that friend, so that
// a call with the tag finds it:
//
//   struct ScriptPlayers {
//       using type = MMotionPlayer* (lifetime::Script::*)[3];
//       friend type memberOf(ScriptPlayers);
//   };
//   template struct PrivateMember<ScriptPlayers, &lifetime::Script::mPlayers>;
//   ... script.*memberOf(ScriptPlayers()) ...
#pragma once

template <class Tag, typename Tag::type Member>
struct PrivateMember {
    friend typename Tag::type memberOf(Tag) { return Member; }
};
