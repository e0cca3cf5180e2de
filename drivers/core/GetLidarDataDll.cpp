/*
 * Implements the exported driver class as a thin front over one LIDAR_Template decoder, which the
 * model subclass installs with setDecoder. The decoder and the device-packet offsets live in a
 * record that every copy of the object shares, so all copies act on the same decoder. The first
 * copy destroyed, or the last owner overwritten by assignment, stops and frees that decoder; the
 * remaining copies then see null. Most calls go through decoderOrReport, which prints and forwards
 * a "no decoder" message and returns a fallback ("-1", -1 or false). Polling, offline and stop
 * calls use decoder() and fall back without a message.
 */
#include "GetLidarDataDll.h"

#include <cstdio>

#include "LIDAR_Template.h"

// Shared by every copy of one exported object.
struct GetLidarDataDllPrivate {
  // These offsets are passed to the decoder's rotate-state and GPS getters. A model subclass may
  // replace them with setDeviceOffsets, and because the record is shared, the change shows in
  // every copy.
  int rotateStateOffset = 40;  // device-information packet byte offsets
  int gpsTimeOffset = 52;
  int gpsPositionOffset = 58;
  // Owned by the record and freed only through destroyDecoder, after its threads have stopped. It
  // is null before setDecoder runs and after the first copy's destructor.
  LIDAR_Template* decoder = nullptr;
};

namespace {

constexpr const char* kNoDecoder = "Failed to define a Lidar Class!!!";
constexpr int kNoDecoderCode = 0;

// GetDllCurrentTypeVersionDate joins these as type_version_date with underscores; the method is
// virtual, so a model class can report its own string instead.
constexpr const char* kBaseType = "LidarType_XXX";
constexpr const char* kBaseVersion = "v2.1.1";
constexpr const char* kBaseDate = "2023/08/31";

// Stops both threads of the decoder before it is freed.
void destroyDecoder(GetLidarDataDllPrivate& record) {
  LIDAR_Template* decoder = record.decoder;
  // A null decoder has nothing to stop, so a repeat call does nothing, as when a second copy's
  // destructor runs after the first one freed it.
  if (decoder == nullptr) return;
  // Let go only once its threads are gone: their frame callbacks still ask for it.
  decoder->stopAndWait();
  // The pointer is cleared before the delete, so a copy sharing the record reads null rather than
  // a freed decoder.
  record.decoder = nullptr;
  delete decoder;
}

}  // namespace

GetLidarDataDll::GetLidarDataDll() : m_Private(std::make_shared<GetLidarDataDllPrivate>()) {}

// The copy shares the record, and so the decoder, rather than duplicating it; only the
// message-callback pointer is copied, not the std::function it points to.
GetLidarDataDll::GetLidarDataDll(const GetLidarDataDll& other)
    : m_Private(other.m_Private), m_MessageCallback(other.m_MessageCallback), m_Flag(other.m_Flag) {
  for (int i = 0; i < 6; ++i) m_Reserved[i] = other.m_Reserved[i];
}

GetLidarDataDll& GetLidarDataDll::operator=(const GetLidarDataDll& other) {
  if (this == &other) return *this;
  // The last owner of a record with a decoder would otherwise leave its threads running.
  if (m_Private && m_Private != other.m_Private && m_Private.use_count() == 1) destroyDecoder(*m_Private);
  // If other copies still hold the old record (use_count 2, say), the old decoder keeps running
  // for them, and from here on this object acts on other's decoder.
  m_Private = other.m_Private;
  m_MessageCallback = other.m_MessageCallback;
  m_Flag = other.m_Flag;
  for (int i = 0; i < 6; ++i) m_Reserved[i] = other.m_Reserved[i];
  return *this;
}

// The destructor frees the decoder whatever the number of remaining copies, unlike assignment,
// which frees it only for the last owner.
GetLidarDataDll::~GetLidarDataDll() {
  // The first copy destroyed takes the decoder with it; the others then act as bare objects.
  if (m_Private) destroyDecoder(*m_Private);
}

// Any previous decoder is stopped and freed first. The new one receives the message callback
// already stored, so the callback can be set before or after the decoder is installed.
void GetLidarDataDll::setDecoder(LIDAR_Template* decoder) {
  // Installing the same pointer again returns here, so destroyDecoder below never deletes the
  // decoder that is about to be kept.
  if (m_Private->decoder == decoder) return;
  destroyDecoder(*m_Private);
  m_Private->decoder = decoder;
  if (decoder != nullptr && m_MessageCallback != nullptr) decoder->setMessageCallback(m_MessageCallback);
}

LIDAR_Template* GetLidarDataDll::decoder() const {
  return m_Private->decoder;
}

void GetLidarDataDll::setDeviceOffsets(int rotateState, int gpsTime, int gpsPosition) {
  m_Private->rotateStateOffset = rotateState;
  m_Private->gpsTimeOffset = gpsTime;
  m_Private->gpsPositionOffset = gpsPosition;
}

// The report goes through MessFunction, so each call made without a decoder both prints the
// message and passes it to the message callback.
LIDAR_Template* GetLidarDataDll::decoderOrReport() {
  LIDAR_Template* d = m_Private->decoder;
  if (d == nullptr) MessFunction(kNoDecoder, kNoDecoderCode);
  return d;
}

std::string GetLidarDataDll::GetDllCurrentTypeVersionDate() {
  return std::string(kBaseType) + "_" + kBaseVersion + "_" + kBaseDate;
}

void GetLidarDataDll::MessFunction(std::string text, int code) {
  // The newline is added before both the print and the callback, so the callback also receives the
  // trailing newline. The flush makes the line appear at once even when stdout is buffered.
  text += "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  // Both a null pointer and an empty std::function are skipped; calling an empty one would throw
  // std::bad_function_call.
  if (m_MessageCallback != nullptr && *m_MessageCallback) (*m_MessageCallback)(text, code);
}

// ---------------------------------------------------------------- device getters

std::string GetLidarDataDll::GetComputerIP() {
  // Each device getter reports a missing decoder and then returns "-1" for text or -1 for numbers.
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetComputerIP() : "-1";
}

int GetLidarDataDll::GetDataPort() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetDataPort() : -1;
}

int GetLidarDataDll::GetDevPort() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetDevPort() : -1;
}

std::string GetLidarDataDll::GetFPGA_Verdion() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetFPGA_Verdion() : "-1";
}

std::string GetLidarDataDll::GetGPS_Latitude() {
  LIDAR_Template* d = decoderOrReport();
  // The GPS and rotate-state getters pass the record's offsets, so setDeviceOffsets changes where
  // the decoder reads them in the device packet.
  return d ? d->GetGPS_Latitude(m_Private->gpsPositionOffset) : "-1";
}

std::string GetLidarDataDll::GetGPS_Longitude() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetGPS_Longitude(m_Private->gpsPositionOffset) : "-1";
}

std::string GetLidarDataDll::GetGPS_Time() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetGPS_Time(m_Private->gpsTimeOffset) : "-1";
}

std::string GetLidarDataDll::GetLidarIP() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetLidarIP() : "-1";
}

int GetLidarDataDll::GetLidarRotateSpeed() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetLidarRotateSpeed() : -1;
}

int GetLidarDataDll::GetLidarRotateState() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetLidarRotateState(m_Private->rotateStateOffset) : -1;
}

int GetLidarDataDll::GetLidarSoureSelection() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetLidarSoureSelection() : -1;
}

std::string GetLidarDataDll::GetMacAddress() {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->GetMacAddress() : "-1";
}

// ---------------------------------------------------------------- polling (silent when bare)

std::vector<_MuchLidarData> GetLidarDataDll::GetLidarPerFrameDate() {
  // Polling without a decoder prints nothing and returns an empty vector, null, false or 0, so a
  // caller that polls in a loop does not flood the message callback.
  LIDAR_Template* d = decoder();
  return d ? d->takePolledVector() : std::vector<_MuchLidarData>();
}

std::shared_ptr<std::vector<_MuchLidarData>> GetLidarDataDll::GetLidarPerFrameDatePrt() {
  LIDAR_Template* d = decoder();
  return d ? d->takePolledSharedVector() : nullptr;
}

bool GetLidarDataDll::GetLidarPerFrameIsOK() {
  LIDAR_Template* d = decoder();
  return d ? d->frameReady() : false;
}

std::uint64_t GetLidarDataDll::GetDataPortDatagramCount() const {
  LIDAR_Template* d = decoder();
  return d ? d->receiver()->dataDatagrams() : 0;
}

// ---------------------------------------------------------------- run control

void GetLidarDataDll::LidarStart() {
  if (LIDAR_Template* d = decoderOrReport()) d->LidarStart();
}

void GetLidarDataDll::LidarStop() {
  // Stopping without a decoder is silent, unlike starting, so tearing down a bare object prints
  // nothing.
  if (LIDAR_Template* d = decoder()) d->LidarStop();
}

void GetLidarDataDll::LidarTypeInit(unsigned int dataPort, unsigned int devPort, std::string address) {
  if (LIDAR_Template* d = decoderOrReport()) d->LidarTypeInit(dataPort, devPort, std::move(address));
}

void GetLidarDataDll::setOffLineData(unsigned char* data, unsigned short length, _LidarDataType kind,
                                     bool end, int step) {
  // Offline feeding and offline marks are silent without a decoder, like polling.
  if (LIDAR_Template* d = decoder()) d->setOffLineData(data, length, kind, end, step);
}

void GetLidarDataDll::dropOffLineFrame(OffLineMark mark, std::uint64_t frame) {
  if (LIDAR_Template* d = decoder()) d->dropOffLineFrame(mark, frame);
}

int GetLidarDataDll::decodeOffLineNow(const unsigned char* data, unsigned short length, _LidarDataType kind) {
  LIDAR_Template* d = decoder();
  return d ? d->decodeOffLineNow(data, length, kind) : 0;
}

bool GetLidarDataDll::endOffLineNow() {
  LIDAR_Template* d = decoder();
  return d && d->endOffLineNow();
}

OffLineFramePlace GetLidarDataDll::offLineFramePlace() const {
  const LIDAR_Template* d = decoder();
  return d ? d->offLineFramePlace() : OffLineFramePlace{};
}

// ---------------------------------------------------------------- callbacks

void GetLidarDataDll::SetCallbackMessage(std::function<void(std::string, int)>* callback) {
  // The pointer is stored before the decoder check. MessFunction therefore already uses it for the
  // "no decoder" message this call may raise, and setDecoder hands it to a decoder installed
  // later.
  m_MessageCallback = callback;
  if (LIDAR_Template* d = decoderOrReport()) d->setMessageCallback(callback);
}

// Each overload is chosen by the std::function type its pointer names. The decoder keeps the
// pointer and calls through it from its decode thread, so the function must stay alive while the
// decoder runs. Unlike the message callback, these pointers are not kept here: set on a bare
// object, they are only reported and dropped.
void GetLidarDataDll::SetControllerCallBackFun(
    std::function<void(CloudPtr, CloudPtr, CloudPtr, int, int, int)>* callback) {
  if (LIDAR_Template* d = decoderOrReport()) d->setThreeCloudCallback(callback);
}

void GetLidarDataDll::SetControllerCallBackFun(
    std::function<void(CloudPtr, CloudPtr, int, int, int, int)>* callback) {
  if (LIDAR_Template* d = decoderOrReport()) d->setTwoCloudCallback(callback);
}

void GetLidarDataDll::SetControllerCallBackFun(
    std::function<void(std::shared_ptr<std::vector<_MuchLidarData>>, int)>* callback) {
  if (LIDAR_Template* d = decoderOrReport()) d->setSharedVectorCallback(callback);
}

void GetLidarDataDll::SetControllerCallBackFun(
    std::function<void(std::vector<_MuchLidarData>, int)>* callback) {
  if (LIDAR_Template* d = decoderOrReport()) d->setVectorCallback(callback);
}

void GetLidarDataDll::SetDecCallBackFun(std::function<void(unsigned char*, int)>* callback) {
  if (LIDAR_Template* d = decoderOrReport()) d->setDevicePacketCallback(callback);
}

// ---------------------------------------------------------------- settings

bool GetLidarDataDll::SetChannelSelection(const int* flags) {
  LIDAR_Template* d = decoderOrReport();
  // A null flags array is refused with false, but unlike a missing decoder it prints no message.
  if (d == nullptr || flags == nullptr) return false;
  d->setChannelSelection(flags);
  return true;
}

// For these setters, true means only that a decoder was there to take the value.
bool GetLidarDataDll::SetEcho_SingleOrDouble(int echo) {
  LIDAR_Template* d = decoderOrReport();
  if (d == nullptr) return false;
  d->setEcho(echo);
  return true;
}

bool GetLidarDataDll::SetFilteDistanceZero(bool on) {
  LIDAR_Template* d = decoderOrReport();
  if (d == nullptr) return false;
  d->setFilterDistanceZero(on);
  return true;
}

bool GetLidarDataDll::SetFiltrationDataParam(_FiltrationDataInitParam filter) {
  LIDAR_Template* d = decoderOrReport();
  if (d == nullptr) return false;
  d->setFiltrationData(filter);
  return true;
}

bool GetLidarDataDll::SetGroupIp(std::string group) {
  LIDAR_Template* d = decoderOrReport();
  // Group membership belongs to the receiver, reached through the decoder, and its result is
  // returned unchanged.
  return d ? d->receiver()->SetGroupIp(std::move(group)) : false;
}

bool GetLidarDataDll::SetHangleRange(float start, float end) {
  LIDAR_Template* d = decoderOrReport();
  if (d == nullptr) return false;
  d->setHangleRange(start, end);
  return true;
}

bool GetLidarDataDll::SetXandrilLineSetParam(int value) {
  LIDAR_Template* d = decoderOrReport();
  if (d == nullptr) return false;
  d->setLineParam(value);
  return true;
}

bool GetLidarDataDll::SetLidarSetParam(int value, std::vector<float>* list) {
  LIDAR_Template* d = decoderOrReport();
  if (d == nullptr) return false;
  d->setSetParam(value, list);
  return true;
}

bool GetLidarDataDll::SetRGB_TypeSelection(_SetRGB_Type type, int useColorBar) {
  LIDAR_Template* d = decoderOrReport();
  if (d == nullptr) return false;
  d->setRGBType(type, useColorBar);
  return true;
}

void GetLidarDataDll::setSelectRange(bool enable, float a, float b, float c, float d, float e, float f) {
  // The decoder variable is named dec because d is one of the parameters here; like polling, this
  // call is silent when there is no decoder.
  if (LIDAR_Template* dec = decoder()) dec->setSelectRange(enable, a, b, c, d, e, f);
}

// ---------------------------------------------------------------- device setters

bool GetLidarDataDll::SendLidarData_UDP() {
  // The device setters return the decoder's own result, or false after reporting a missing
  // decoder.
  LIDAR_Template* d = decoderOrReport();
  return d ? d->SendLidarData_UDP() : false;
}

bool GetLidarDataDll::SetCalibrationParam(int channel, float distance, bool open, std::vector<float> list,
                                          std::string path, bool close) {
  LIDAR_Template* d = decoderOrReport();
  if (d != nullptr) d->writeCalibrationData(channel, distance, open, std::move(list), std::move(path), close);
  return false;
}

bool GetLidarDataDll::SetComputerIP(std::string ip) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setComputerIP(std::move(ip)) : false;
}

bool GetLidarDataDll::SetDataPort(int port) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setDataPort(port) : false;
}

bool GetLidarDataDll::SetDevPort(int port) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setDevPort(port) : false;
}

bool GetLidarDataDll::SetLidarIP(std::string ip) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setLidarIP(std::move(ip)) : false;
}

bool GetLidarDataDll::SetLidarRotateSpeed(int speed) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setLidarRotateSpeed(speed) : false;
}

bool GetLidarDataDll::SetLidarRotateState(int state) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setLidarRotateState(state) : false;
}

bool GetLidarDataDll::SetLidarSoureSelection(int selection) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setLidarSoureSelection(selection) : false;
}

bool GetLidarDataDll::SetLidarWorkState(int state) {
  LIDAR_Template* d = decoderOrReport();
  return d ? d->setLidarWorkState(state) : false;
}
