#pragma once
// Names for tests and benchmarks of the Turkish text order: with ı, İ, ç, ğ, ö, ş, ü and â, and
// names that part only at ı against i (Kırıkkale, Kilis).

#include <iterator>

namespace turkishprovinces {

// Turkey's 81 provinces, by plate number.
inline const wchar_t* const Provinces[] = {
    L"Adana", L"Adıyaman", L"Afyonkarahisar", L"Ağrı", L"Amasya", L"Ankara", L"Antalya", L"Artvin", L"Aydın",
    L"Balıkesir", L"Bilecik", L"Bingöl", L"Bitlis", L"Bolu", L"Burdur", L"Bursa", L"Çanakkale", L"Çankırı",
    L"Çorum", L"Denizli", L"Diyarbakır", L"Edirne", L"Elazığ", L"Erzincan", L"Erzurum", L"Eskişehir",
    L"Gaziantep", L"Giresun", L"Gümüşhane", L"Hakkâri", L"Hatay", L"Isparta", L"Mersin", L"İstanbul", L"İzmir",
    L"Kars", L"Kastamonu", L"Kayseri", L"Kırklareli", L"Kırşehir", L"Kocaeli", L"Konya", L"Kütahya", L"Malatya",
    L"Manisa", L"Kahramanmaraş", L"Mardin", L"Muğla", L"Muş", L"Nevşehir", L"Niğde", L"Ordu", L"Rize",
    L"Sakarya", L"Samsun", L"Siirt", L"Sinop", L"Sivas", L"Tekirdağ", L"Tokat", L"Trabzon", L"Tunceli",
    L"Şanlıurfa", L"Uşak", L"Van", L"Yozgat", L"Zonguldak", L"Aksaray", L"Bayburt", L"Karaman", L"Kırıkkale",
    L"Batman", L"Şırnak", L"Bartın", L"Ardahan", L"Iğdır", L"Yalova", L"Karabük", L"Kilis", L"Osmaniye",
    L"Düzce"};
static_assert(std::size(Provinces) == 81, "81 provinces");

}  // namespace turkishprovinces
