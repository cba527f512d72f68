// Result codes of the auction rules; AuctionOk is success.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Success is not zero: a caller must compare with AuctionOk, since testing for zero would take
// every outcome for a failure. Item::validate collects several of these codes in a list, while
// checkBid and checkRent return the first that applies.
enum AuctionResult : u32
{
    AuctionOk = 1800000,
    AuctionBidOnEndedItem = 1800005,
    AuctionBidBelowMinimum = 1800006,
    AuctionBidBelowStartingPrice = 1800007,
    AuctionPobOwnerNotSeller = 1800012,
    AuctionPobTypeNotListable = 1800013,
    AuctionBadListingType = 1800014,
    AuctionStartingPriceZero = 1800015,
    AuctionStartingPriceTooHigh = 1800016,
    AuctionBadFeatured = 1800017,
    AuctionReserveTooHigh = 1800019,
    AuctionReserveBelowStartingPrice = 1800020,
    AuctionBadDuration = 1800021,
    AuctionExtraDescriptionTooLong = 1800022,
    AuctionBidOnNoQuantity = 1800027,
    AuctionStartingPriceBelowProductPrice = 1800028,
    AuctionPobInTransfer = 1800030,
    AuctionPobNoAuction = 1800031,
    AuctionLogoUrlTooLong = 1800032,
    AuctionQuantityTooLow = 1800033,
    AuctionQuantityTooHigh = 1800034,
    AuctionSellerImageUrlTooLong = 1800035,
    AuctionBadRentRate = 1800036,
    AuctionBadRentTime = 1800037,
    AuctionRentOnEndedItem = 1800038,
    AuctionRentOnNoQuantity = 1800039,
    AuctionRentDurationNotOffered = 1800040,
    AuctionNotForRent = 1800041,
    AuctionMayNotRent = 1800042,
    AuctionSellerBidsOnOwnItem = 1801502,
    AuctionSellerRentsOwnItem = 1802706,
    AuctionUnexpectedCompletion = 1805015,
    AuctionUnexpectedError = 1805016,
    AuctionNoPriceForType = 1805032,
};

// Listing type bits of an item.
enum ItemListingType : u32
{
    ItemTypeAuction = 1,
    ItemTypeFixedPrice = 2,
    ItemTypeRent = 4,
};
