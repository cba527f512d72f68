-- A two-seat card game: at the story's beginning the dealer deals three cards to each hand and
-- the seats form the teams "north" and "south"; each player plays the card picked on the HUD; the
-- story timer gathers the trick, the higher rank wins it for its team, and the game ends.
rankValue = { ['2'] = 2, ['3'] = 3, ['4'] = 4, ['5'] = 5, ['6'] = 6, ['7'] = 7, ['8'] = 8, ['9'] = 9,
              t = 10, j = 11, q = 12, k = 13, a = 14 }

function OnCardEvent(id, args)
  local t = args.gameTable
  if id == StoryKitEventAvatarRequestsJoinStory then return StoryEventResponseCodeAcceptAvatar end
  local players = t:playerList()
  if id == StoryKitEventStoryBegin then
    t:start()
    local deck = t:deck()
    deck:shuffle()
    local deal = deck:newDeal()
    deal:setNumCards(3)
    deal:addCardset(players[1]:hand())
    deal:addCardset(players[2]:hand())
    deal:setAnimation('deal')
    deal:execute()
    t:setDealer(players[1])
    local north = t:team('north')
    north:addPlayer(players[1])
    local south = t:team('south')
    south:addPlayer(players[2])
    t:setState('playing')
    return 0
  end
  if id == StoryKitEventAvatarHudUi then
    local card = args.cards[1]
    if not card then return StoryEventResponseCodeAvatarHudUiRejected end
    local played = args.player:cardset('played')
    local animation = args.cardset:moveCardTo(card, played, 'play')
    t:sendMessage(animation .. ' ' .. card:asString())
    return StoryEventResponseCodeAvatarHudUiAccepted
  end
  if id == StoryKitEventStoryTimer then
    local trick = t:cardset('trick')
    -- The lookups answer the set and its name: keep the set alone.
    local played1 = players[1]:cardset('played')
    local played2 = players[2]:cardset('played')
    local first = played1:cardList()[1]
    local second = played2:cardList()[1]
    local gather = trick:newGather()
    gather:setNumCards(1)
    gather:addCardset(played1)
    gather:addCardset(played2)
    gather:execute()
    local winner = players[1]
    if rankValue[second:rank()] > rankValue[first:rank()] then winner = players[2] end
    t:setWinningTeam(winner:team())
    t:finish()
    t:setState('over')
    return 0
  end
  return 0
end
