#pragma once
// The two parameter-identifier catalogs (one per sensor family) and the
// generators that list a DD's identifiers in the same form.
//
// Code names a parameter by a symbolic name, PreDefQuarnNameKRV.SERIALNUMBER,
// instead of spelling out its identifier; a name the catalog lacks does not
// compile. Identifiers are compared exactly with a DD's QuarnName values.
//
// The catalogs are constants and safe from any thread. The generators select
// their DD as the current one (see XMLReadDD.h for that thread contract).

#include <array>
#include <string>
#include <string_view>

#include "dd/DDError.h"

namespace QuarnNames {

struct QuarnEntry {
    std::string_view symbol;      // the member name in the catalog
    std::string_view identifier;  // the QuarnName in a DD
};

// KRV family: "MB_" + group + "_" + rest; the symbolic name joins the third and
// fourth pieces split at "_" (the third alone for three pieces). The two
// order codes would both become ORDERCODE, so they keep their last piece.
struct KRVQuarnNames {
    static constexpr std::string_view MEMORYVERSION = "MB_INFO_MEMORYVERSION";
    static constexpr std::string_view SERIALNUMBER = "MB_INFO_SERIALNUMBER";
    static constexpr std::string_view SOFTWAREVERSION = "MB_INFO_SOFTWAREVERSION";
    static constexpr std::string_view SOFTWAREBUILD = "MB_INFO_SOFTWAREBUILD";
    static constexpr std::string_view PIN = "MB_INFO_PIN";
    static constexpr std::string_view DEVICEIDENTITY = "MB_INFO_DEVICEIDENTITY";
    static constexpr std::string_view DEVICENAME = "MB_INFO_DEVICENAME";
    static constexpr std::string_view FWVERSION = "MB_INFO_FWVERSION";
    static constexpr std::string_view SOFTWAREVERSIONSTR = "MB_INFO_SOFTWAREVERSIONSTR";
    static constexpr std::string_view ACCESSLEVEL = "MB_INFO_ACCESSLEVEL";
    static constexpr std::string_view ACCESSSTATUSTOOLING = "MB_INFO_ACCESSSTATUSTOOLING";
    static constexpr std::string_view ACTUALDIAGNOSTICS = "MB_INFO_ACTUALDIAGNOSTICS";
    static constexpr std::string_view MODBUSADDRESS = "MB_CFG_MODBUSADDRESS";
    static constexpr std::string_view BAUDRATE = "MB_CFG_BAUDRATE";
    static constexpr std::string_view PARITY = "MB_CFG_PARITY";
    static constexpr std::string_view BYTEORDER = "MB_CFG_BYTEORDER";
    static constexpr std::string_view SWOPTION = "MB_CFG_SW_OPTION";
    static constexpr std::string_view ORDERCODELIQ = "MB_CFG_ORDER_CODE_LIQ";
    static constexpr std::string_view ORDERCODEGAS = "MB_CFG_ORDER_CODE_GAS";
    static constexpr std::string_view RESTARTDEVICE = "MB_CFG_RESTARTDEVICE";
    static constexpr std::string_view RESETDEVICE = "MB_CFG_RESETDEVICE";
    static constexpr std::string_view DEVICETAG = "MB_CFG_DEVICETAG";
    static constexpr std::string_view TRANSFERMODE = "MB_CFG_TRANSFER_MODE";
    static constexpr std::string_view PRESSUREMODE = "MB_CFG_PRESSURE_MODE";
    static constexpr std::string_view FIXEDPRESSURE = "MB_CFG_FIXED_PRESSURE";
    static constexpr std::string_view EXTERNALPRESSURE = "MB_CFG_EXTERNAL_PRESSURE";
    static constexpr std::string_view PRESSUREUNIT = "MB_CFG_PRESSUREUNIT";
    static constexpr std::string_view DENSITIYUNIT = "MB_CFG_DENSITIYUNIT";
    static constexpr std::string_view TEMPERATUREUNIT = "MB_CFG_TEMPERATUREUNIT";
    static constexpr std::string_view REFERENCEDENCITYUNIT = "MB_CFG_REFERENCEDENCITYUNIT";
    static constexpr std::string_view DYNVISCOSITYUINT = "MB_CFG_DYNVISCOSITYUINT";
    static constexpr std::string_view KINVISCOSITYUINT = "MB_CFG_KINVISCOSITYUINT";
    static constexpr std::string_view DENSITYSINGLEPOINT = "MB_CFG_DENSITYSINGLEPOINT";
    static constexpr std::string_view DENSITYOFFSET = "MB_CFG_DENSITYOFFSET";
    static constexpr std::string_view RESETDENSITYOFFSET = "MB_CFG_RESETDENSITYOFFSET";
    static constexpr std::string_view VISCOSITYSINGLEPOINT = "MB_CFG_VISCOSITYSINGLEPOINT";
    static constexpr std::string_view VISCOSITYOFFSET = "MB_CFG_VISCOSITYOFFSET";
    static constexpr std::string_view RESETVISCOSITYOFFSET = "MB_CFG_RESETVISCOSITYOFFSET";
    static constexpr std::string_view SINGLEPOINTADJUST = "MB_CFG_SINGLEPOINTADJUST";
    static constexpr std::string_view ENTERACCESSCODE = "MB_CFG_ENTERACCESSCODE";
    static constexpr std::string_view FBUSUSERLEVEL = "MB_CFG_FBUSUSERLEVEL";
    static constexpr std::string_view AMPLITUDESETPOINT = "MB_CFG_AMPLITUDESETPOINT";
    static constexpr std::string_view Kp = "MB_CFG_Kp";
    static constexpr std::string_view Ki = "MB_CFG_Ki";
    static constexpr std::string_view AMPLITUDECHECK = "MB_CFG_AMPLITUDE_CHECK_VALUE";
    static constexpr std::string_view LOWERBOUNDDENSITYRANGE = "MB_CFG_LOWERBOUND_DENSITYRANGE";
    static constexpr std::string_view UPPERBOUNDDENSITYRANGE = "MB_CFG_UPPERBOUND_DENSITYRANGE";
    static constexpr std::string_view LOWERBOUNDTEMPERATURERANGE = "MB_CFG_LOWERBOUND_TEMPERATURERANGE";
    static constexpr std::string_view UPPERBOUNDTEMPERATURERANGE = "MB_CFG_UPPERBOUND_TEMPERATURERANGE";
    static constexpr std::string_view LOWERBOUNDPRESSURERANGE = "MB_CFG_LOWERBOUND_PRESSURERANGE";
    static constexpr std::string_view UPPERBOUNDPRESSURERANGE = "MB_CFG_UPPERBOUND_PRESSURERANGE";
    static constexpr std::string_view LOWERBOUNDCONCENTRATIONRANGE = "MB_CFG_LOWERBOUND_CONCENTRATIONRANGE";
    static constexpr std::string_view UPPERBOUNDCONCENTRATIONRERANGE = "MB_CFG_UPPERBOUND_CONCENTRATIONRERANGE";
    static constexpr std::string_view LOWERBOUNDVISCORANGE = "MB_CFG_LOWERBOUND_VISCORANGE";
    static constexpr std::string_view UPPERBOUNDVISCORANGE = "MB_CFG_UPPERBOUND_VISCORANGE";
    static constexpr std::string_view LIQUIDTYPE = "MB_CONC_LIQUIDTYPE";
    static constexpr std::string_view GASTYPE = "MB_CONC_GASTYPE";
    static constexpr std::string_view SELECTEDCARRIER = "MB_CONC_SELECTED_CARRIER_GAS";
    static constexpr std::string_view CONCENTRATIONUNIT = "MB_CONC_CONCENTRATIONUNIT";
    static constexpr std::string_view USERCONCTEXT = "MB_CONC_USERCONCTEXT";
    static constexpr std::string_view REFERENCETEMPERATURE = "MB_CONC_REFERENCETEMPERATURE";
    static constexpr std::string_view WATERMINERALCONTENT = "MB_CONC_WATERMINERALCONTENT";
    static constexpr std::string_view USERA0 = "MB_CONC_USER_A0";
    static constexpr std::string_view USERA1 = "MB_CONC_USER_A1";
    static constexpr std::string_view USERA2 = "MB_CONC_USER_A2";
    static constexpr std::string_view USERA3 = "MB_CONC_USER_A3";
    static constexpr std::string_view USERA4 = "MB_CONC_USER_A4";
    static constexpr std::string_view USERA5 = "MB_CONC_USER_A5";
    static constexpr std::string_view USERB1 = "MB_CONC_USER_B1";
    static constexpr std::string_view USERB2 = "MB_CONC_USER_B2";
    static constexpr std::string_view USERB3 = "MB_CONC_USER_B3";
    static constexpr std::string_view USERD1 = "MB_CONC_USER_D1";
    static constexpr std::string_view USERD2 = "MB_CONC_USER_D2";
    static constexpr std::string_view USERD3 = "MB_CONC_USER_D3";
    static constexpr std::string_view USERD4 = "MB_CONC_USER_D4";
    static constexpr std::string_view DENSITY = "MB_PROC_DENSITY";
    static constexpr std::string_view DENSITYCOMP = "MB_PROC_DENSITY_COMP";
    static constexpr std::string_view TEMPERATURE = "MB_PROC_TEMPERATURE";
    static constexpr std::string_view PRESSURE = "MB_PROC_PRESSURE";
    static constexpr std::string_view DYNVISCOSITY = "MB_PROC_DYNVISCOSITY";
    static constexpr std::string_view KINVISCOSITY = "MB_PROC_KINVISCOSITY";
    static constexpr std::string_view CONCENTRATION = "MB_PROC_CONCENTRATION";
    static constexpr std::string_view FREQUENCY = "MB_PROC_FREQUENCY";
    static constexpr std::string_view DAMPING = "MB_PROC_DAMPING";
    static constexpr std::string_view DAMPINGCOMP = "MB_PROC_DAMPING_COMP";
    static constexpr std::string_view OSCAMPLITUDE = "MB_PROC_OSC_AMPLITUDE";
    static constexpr std::string_view TMEMS = "MB_PROC_T_MEMS_RESISTANCE";
    static constexpr std::string_view TADC = "MB_PROC_T_ADC_VALUE";
    static constexpr std::string_view AMPLITUDEERROR = "MB_PROC_AMPLITUDE_ERROR";
    static constexpr std::string_view TMEMSA = "MB_CAL_TMEMSA";
    static constexpr std::string_view TMEMSB = "MB_CAL_TMEMSB";
    static constexpr std::string_view TMEMSC = "MB_CAL_TMEMSC";
    static constexpr std::string_view TMEMSD = "MB_CAL_TMEMSD";
    static constexpr std::string_view DAMPINGA = "MB_CAL_DAMPINGA";
    static constexpr std::string_view DAMPINGB = "MB_CAL_DAMPINGB";
    static constexpr std::string_view DAMPINGC = "MB_CAL_DAMPINGC";
    static constexpr std::string_view C0 = "MB_CAL_C0";
    static constexpr std::string_view C1 = "MB_CAL_C1";
    static constexpr std::string_view C2 = "MB_CAL_C2";
    static constexpr std::string_view C22 = "MB_CAL_C22";
    static constexpr std::string_view C5 = "MB_CAL_C5";
    static constexpr std::string_view C7 = "MB_CAL_C7";
    static constexpr std::string_view C8 = "MB_CAL_C8";
    static constexpr std::string_view A0 = "MB_CAL_A0";
    static constexpr std::string_view A1 = "MB_CAL_A1";
    static constexpr std::string_view A2 = "MB_CAL_A2";
    static constexpr std::string_view A3 = "MB_CAL_A3";
    static constexpr std::string_view A4 = "MB_CAL_A4";
    static constexpr std::string_view KFAC = "MB_CAL_K_FAC_Q";
    static constexpr std::string_view DENSITYOK = "MB_STAT_DENSITY_OK";
    static constexpr std::string_view TEMPERATUREOK = "MB_STAT_TEMPERATURE_OK";
    static constexpr std::string_view PRESSUREOK = "MB_STAT_PRESSURE_OK";
    static constexpr std::string_view CONCENTRATIONOK = "MB_STAT_CONCENTRATION_OK";
    static constexpr std::string_view DEVICEOK = "MB_STAT_DEVICE_OK";
    static constexpr std::string_view VISCOOK = "MB_STAT_VISCO_OK";
    static constexpr std::string_view CONTROLSTATE = "MB_STAT_CONTROLSTATE";
    static constexpr std::string_view CONTROLSTATENR = "MB_STAT_CONTROLSTATE_NR";
    static constexpr std::string_view INT0 = "MB_NATT_INT0";
    static constexpr std::string_view FLOAT0 = "MB_NATT_FLOAT0";
    static constexpr std::string_view FLOAT1 = "MB_NATT_FLOAT1";
    static constexpr std::string_view FLOAT2 = "MB_NATT_FLOAT2";
    static constexpr std::string_view ModuleHardwareID = "MB_NATT_ModuleHardwareID";
    static constexpr std::string_view ModuleHardwareRevision = "MB_NATT_ModuleHardwareRevision";
    static constexpr std::string_view AssemblyInfo1 = "MB_NATT_AssemblyInfo1";
    static constexpr std::string_view AssemblyInfo2 = "MB_NATT_AssemblyInfo2";
    static constexpr std::string_view AssemblyInfo3 = "MB_NATT_AssemblyInfo3";
    static constexpr std::string_view ModulePotting = "MB_NATT_ModulePotting";
    static constexpr std::string_view ModuleSerialNumber = "MB_NATT_ModuleSerialNumber";

    // Every (symbolic name, identifier) pair, in catalog order.
    static constexpr std::array<QuarnEntry, 128> entries{{
        {"MEMORYVERSION", MEMORYVERSION},
        {"SERIALNUMBER", SERIALNUMBER},
        {"SOFTWAREVERSION", SOFTWAREVERSION},
        {"SOFTWAREBUILD", SOFTWAREBUILD},
        {"PIN", PIN},
        {"DEVICEIDENTITY", DEVICEIDENTITY},
        {"DEVICENAME", DEVICENAME},
        {"FWVERSION", FWVERSION},
        {"SOFTWAREVERSIONSTR", SOFTWAREVERSIONSTR},
        {"ACCESSLEVEL", ACCESSLEVEL},
        {"ACCESSSTATUSTOOLING", ACCESSSTATUSTOOLING},
        {"ACTUALDIAGNOSTICS", ACTUALDIAGNOSTICS},
        {"MODBUSADDRESS", MODBUSADDRESS},
        {"BAUDRATE", BAUDRATE},
        {"PARITY", PARITY},
        {"BYTEORDER", BYTEORDER},
        {"SWOPTION", SWOPTION},
        {"ORDERCODELIQ", ORDERCODELIQ},
        {"ORDERCODEGAS", ORDERCODEGAS},
        {"RESTARTDEVICE", RESTARTDEVICE},
        {"RESETDEVICE", RESETDEVICE},
        {"DEVICETAG", DEVICETAG},
        {"TRANSFERMODE", TRANSFERMODE},
        {"PRESSUREMODE", PRESSUREMODE},
        {"FIXEDPRESSURE", FIXEDPRESSURE},
        {"EXTERNALPRESSURE", EXTERNALPRESSURE},
        {"PRESSUREUNIT", PRESSUREUNIT},
        {"DENSITIYUNIT", DENSITIYUNIT},
        {"TEMPERATUREUNIT", TEMPERATUREUNIT},
        {"REFERENCEDENCITYUNIT", REFERENCEDENCITYUNIT},
        {"DYNVISCOSITYUINT", DYNVISCOSITYUINT},
        {"KINVISCOSITYUINT", KINVISCOSITYUINT},
        {"DENSITYSINGLEPOINT", DENSITYSINGLEPOINT},
        {"DENSITYOFFSET", DENSITYOFFSET},
        {"RESETDENSITYOFFSET", RESETDENSITYOFFSET},
        {"VISCOSITYSINGLEPOINT", VISCOSITYSINGLEPOINT},
        {"VISCOSITYOFFSET", VISCOSITYOFFSET},
        {"RESETVISCOSITYOFFSET", RESETVISCOSITYOFFSET},
        {"SINGLEPOINTADJUST", SINGLEPOINTADJUST},
        {"ENTERACCESSCODE", ENTERACCESSCODE},
        {"FBUSUSERLEVEL", FBUSUSERLEVEL},
        {"AMPLITUDESETPOINT", AMPLITUDESETPOINT},
        {"Kp", Kp},
        {"Ki", Ki},
        {"AMPLITUDECHECK", AMPLITUDECHECK},
        {"LOWERBOUNDDENSITYRANGE", LOWERBOUNDDENSITYRANGE},
        {"UPPERBOUNDDENSITYRANGE", UPPERBOUNDDENSITYRANGE},
        {"LOWERBOUNDTEMPERATURERANGE", LOWERBOUNDTEMPERATURERANGE},
        {"UPPERBOUNDTEMPERATURERANGE", UPPERBOUNDTEMPERATURERANGE},
        {"LOWERBOUNDPRESSURERANGE", LOWERBOUNDPRESSURERANGE},
        {"UPPERBOUNDPRESSURERANGE", UPPERBOUNDPRESSURERANGE},
        {"LOWERBOUNDCONCENTRATIONRANGE", LOWERBOUNDCONCENTRATIONRANGE},
        {"UPPERBOUNDCONCENTRATIONRERANGE", UPPERBOUNDCONCENTRATIONRERANGE},
        {"LOWERBOUNDVISCORANGE", LOWERBOUNDVISCORANGE},
        {"UPPERBOUNDVISCORANGE", UPPERBOUNDVISCORANGE},
        {"LIQUIDTYPE", LIQUIDTYPE},
        {"GASTYPE", GASTYPE},
        {"SELECTEDCARRIER", SELECTEDCARRIER},
        {"CONCENTRATIONUNIT", CONCENTRATIONUNIT},
        {"USERCONCTEXT", USERCONCTEXT},
        {"REFERENCETEMPERATURE", REFERENCETEMPERATURE},
        {"WATERMINERALCONTENT", WATERMINERALCONTENT},
        {"USERA0", USERA0},
        {"USERA1", USERA1},
        {"USERA2", USERA2},
        {"USERA3", USERA3},
        {"USERA4", USERA4},
        {"USERA5", USERA5},
        {"USERB1", USERB1},
        {"USERB2", USERB2},
        {"USERB3", USERB3},
        {"USERD1", USERD1},
        {"USERD2", USERD2},
        {"USERD3", USERD3},
        {"USERD4", USERD4},
        {"DENSITY", DENSITY},
        {"DENSITYCOMP", DENSITYCOMP},
        {"TEMPERATURE", TEMPERATURE},
        {"PRESSURE", PRESSURE},
        {"DYNVISCOSITY", DYNVISCOSITY},
        {"KINVISCOSITY", KINVISCOSITY},
        {"CONCENTRATION", CONCENTRATION},
        {"FREQUENCY", FREQUENCY},
        {"DAMPING", DAMPING},
        {"DAMPINGCOMP", DAMPINGCOMP},
        {"OSCAMPLITUDE", OSCAMPLITUDE},
        {"TMEMS", TMEMS},
        {"TADC", TADC},
        {"AMPLITUDEERROR", AMPLITUDEERROR},
        {"TMEMSA", TMEMSA},
        {"TMEMSB", TMEMSB},
        {"TMEMSC", TMEMSC},
        {"TMEMSD", TMEMSD},
        {"DAMPINGA", DAMPINGA},
        {"DAMPINGB", DAMPINGB},
        {"DAMPINGC", DAMPINGC},
        {"C0", C0},
        {"C1", C1},
        {"C2", C2},
        {"C22", C22},
        {"C5", C5},
        {"C7", C7},
        {"C8", C8},
        {"A0", A0},
        {"A1", A1},
        {"A2", A2},
        {"A3", A3},
        {"A4", A4},
        {"KFAC", KFAC},
        {"DENSITYOK", DENSITYOK},
        {"TEMPERATUREOK", TEMPERATUREOK},
        {"PRESSUREOK", PRESSUREOK},
        {"CONCENTRATIONOK", CONCENTRATIONOK},
        {"DEVICEOK", DEVICEOK},
        {"VISCOOK", VISCOOK},
        {"CONTROLSTATE", CONTROLSTATE},
        {"CONTROLSTATENR", CONTROLSTATENR},
        {"INT0", INT0},
        {"FLOAT0", FLOAT0},
        {"FLOAT1", FLOAT1},
        {"FLOAT2", FLOAT2},
        {"ModuleHardwareID", ModuleHardwareID},
        {"ModuleHardwareRevision", ModuleHardwareRevision},
        {"AssemblyInfo1", AssemblyInfo1},
        {"AssemblyInfo2", AssemblyInfo2},
        {"AssemblyInfo3", AssemblyInfo3},
        {"ModulePotting", ModulePotting},
        {"ModuleSerialNumber", ModuleSerialNumber},
    }};
};

inline constexpr KRVQuarnNames PreDefQuarnNameKRV{};

// PXT family: the symbolic name is the identifier with every blank removed.
struct PXTQuarnNames {
    static constexpr std::string_view MemoryVersion = "Memory Version";
    static constexpr std::string_view SerialNumber = "Serial Number";
    static constexpr std::string_view SoftwareVersion = "Software Version";
    static constexpr std::string_view SoftwareBuild = "Software Build";
    static constexpr std::string_view StartupCounter = "Startup Counter";
    static constexpr std::string_view AccessLevel = "Access Level";
    static constexpr std::string_view DeviceTag = "Device Tag";
    static constexpr std::string_view DeviceIdentity = "Device Identity";
    static constexpr std::string_view FreeHeapMemory = "Free Heap Memory";
    static constexpr std::string_view FreeEEPROMMemory = "Free EEPROM Memory";
    static constexpr std::string_view UID = "UID";
    static constexpr std::string_view DeviceName = "Device Name";
    static constexpr std::string_view FirmwareVersion = "Firmware Version";
    static constexpr std::string_view AccessCode = "Access Code";
    static constexpr std::string_view EnableModbusTermination = "Enable Modbus Termination";
    static constexpr std::string_view SetFactoryDefault = "Set Factory Default";
    static constexpr std::string_view RestartDevice = "Restart Device";
    static constexpr std::string_view ModbusAddress = "Modbus Address";
    static constexpr std::string_view SelectedOscillator = "Selected Oscillator";
    static constexpr std::string_view DensityUnit = "Density Unit";
    static constexpr std::string_view TemperatureUnit = "Temperature Unit";
    static constexpr std::string_view PressureUnit = "Pressure Unit";
    static constexpr std::string_view UserDensityOffset = "User Density Offset";
    static constexpr std::string_view DensityDamping = "Density Damping";
    static constexpr std::string_view TemperatureDamping = "Temperature Damping";
    static constexpr std::string_view PressureDamping = "Pressure Damping";
    static constexpr std::string_view SelectedMixture = "Selected Mixture";
    static constexpr std::string_view SelectedCarrierGas = "Selected Carrier Gas";
    static constexpr std::string_view SetFactoryGasTypes = "Set Factory Gas Types";
    static constexpr std::string_view SetFactoryGasMixtures = "Set Factory Gas Mixtures";
    static constexpr std::string_view StartBootloader = "Start Bootloader";
    static constexpr std::string_view CleanGasAdjustment = "Clean Gas Adjustment";
    static constexpr std::string_view ResetAdjustment = "Reset Adjustment";
    static constexpr std::string_view Baudrate = "Baudrate";
    static constexpr std::string_view Parity = "Parity";
    static constexpr std::string_view StopBits = "Stop Bits";
    static constexpr std::string_view MBByteOrder = "MB ByteOrder";
    static constexpr std::string_view ReferenceTemperatureUnit = "Reference Temperature Unit";
    static constexpr std::string_view ReferenceTemperature = "Reference Temperature";
    static constexpr std::string_view ReferencePressureUnit = "Reference Pressure Unit";
    static constexpr std::string_view ReferencePressure = "Reference Pressure";
    static constexpr std::string_view ConcentrationAdjustment = "Concentration Adjustment";
    static constexpr std::string_view AdjustmentTime = "Adjustment Time";
    static constexpr std::string_view DensityOffset = "Density Offset";
    static constexpr std::string_view VacuumFrequency = "Vacuum Frequency";
    static constexpr std::string_view RefTemperature = "Ref Temperature";
    static constexpr std::string_view CaliConstA = "Cali Const A";
    static constexpr std::string_view CaliConstB = "Cali Const B";
    static constexpr std::string_view CaliConstC1 = "Cali Const C1";
    static constexpr std::string_view CaliConstC2 = "Cali Const C2";
    static constexpr std::string_view CaliConstD = "Cali Const D";
    static constexpr std::string_view ConcentrationMin = "Concentration Min";
    static constexpr std::string_view ConcentrationMax = "Concentration Max";
    static constexpr std::string_view Mix0Gas1 = "Mix0 Gas1";
    static constexpr std::string_view Mix0Gas2 = "Mix0 Gas2";
    static constexpr std::string_view Mix0A0 = "Mix0 A0";
    static constexpr std::string_view Mix0A1 = "Mix0 A1";
    static constexpr std::string_view Mix0A2 = "Mix0 A2";
    static constexpr std::string_view Mix0A3 = "Mix0 A3";
    static constexpr std::string_view Mix0A4 = "Mix0 A4";
    static constexpr std::string_view Mix0A5 = "Mix0 A5";
    static constexpr std::string_view Mix0V0 = "Mix0 V0";
    static constexpr std::string_view Mix0V1 = "Mix0 V1";
    static constexpr std::string_view Mix0V2 = "Mix0 V2";
    static constexpr std::string_view Mix0V3 = "Mix0 V3";
    static constexpr std::string_view Mix0V4 = "Mix0 V4";
    static constexpr std::string_view Mix0V5 = "Mix0 V5";
    static constexpr std::string_view Mix0V6 = "Mix0 V6";
    static constexpr std::string_view Mix1Gas1 = "Mix1 Gas1";
    static constexpr std::string_view Mix1Gas2 = "Mix1 Gas2";
    static constexpr std::string_view Mix1A0 = "Mix1 A0";
    static constexpr std::string_view Mix1A1 = "Mix1 A1";
    static constexpr std::string_view Mix1A2 = "Mix1 A2";
    static constexpr std::string_view Mix1A3 = "Mix1 A3";
    static constexpr std::string_view Mix1A4 = "Mix1 A4";
    static constexpr std::string_view Mix1A5 = "Mix1 A5";
    static constexpr std::string_view Mix1V0 = "Mix1 V0";
    static constexpr std::string_view Mix1V1 = "Mix1 V1";
    static constexpr std::string_view Mix1V2 = "Mix1 V2";
    static constexpr std::string_view Mix1V3 = "Mix1 V3";
    static constexpr std::string_view Mix1V4 = "Mix1 V4";
    static constexpr std::string_view Mix1V5 = "Mix1 V5";
    static constexpr std::string_view Mix1V6 = "Mix1 V6";
    static constexpr std::string_view Mix2Gas1 = "Mix2 Gas1";
    static constexpr std::string_view Mix2Gas2 = "Mix2 Gas2";
    static constexpr std::string_view Mix2A0 = "Mix2 A0";
    static constexpr std::string_view Mix2A1 = "Mix2 A1";
    static constexpr std::string_view Mix2A2 = "Mix2 A2";
    static constexpr std::string_view Mix2A3 = "Mix2 A3";
    static constexpr std::string_view Mix2A4 = "Mix2 A4";
    static constexpr std::string_view Mix2A5 = "Mix2 A5";
    static constexpr std::string_view Mix2V0 = "Mix2 V0";
    static constexpr std::string_view Mix2V1 = "Mix2 V1";
    static constexpr std::string_view Mix2V2 = "Mix2 V2";
    static constexpr std::string_view Mix2V3 = "Mix2 V3";
    static constexpr std::string_view Mix2V4 = "Mix2 V4";
    static constexpr std::string_view Mix2V5 = "Mix2 V5";
    static constexpr std::string_view Mix2V6 = "Mix2 V6";
    static constexpr std::string_view Mix3Gas1 = "Mix3 Gas1";
    static constexpr std::string_view Mix3Gas2 = "Mix3 Gas2";
    static constexpr std::string_view Mix3A0 = "Mix3 A0";
    static constexpr std::string_view Mix3A1 = "Mix3 A1";
    static constexpr std::string_view Mix3A2 = "Mix3 A2";
    static constexpr std::string_view Mix3A3 = "Mix3 A3";
    static constexpr std::string_view Mix3A4 = "Mix3 A4";
    static constexpr std::string_view Mix3A5 = "Mix3 A5";
    static constexpr std::string_view Mix3V0 = "Mix3 V0";
    static constexpr std::string_view Mix3V1 = "Mix3 V1";
    static constexpr std::string_view Mix3V2 = "Mix3 V2";
    static constexpr std::string_view Mix3V3 = "Mix3 V3";
    static constexpr std::string_view Mix3V4 = "Mix3 V4";
    static constexpr std::string_view Mix3V5 = "Mix3 V5";
    static constexpr std::string_view Mix3V6 = "Mix3 V6";
    static constexpr std::string_view Mix4Gas1 = "Mix4 Gas1";
    static constexpr std::string_view Mix4Gas2 = "Mix4 Gas2";
    static constexpr std::string_view Mix4A0 = "Mix4 A0";
    static constexpr std::string_view Mix4A1 = "Mix4 A1";
    static constexpr std::string_view Mix4A2 = "Mix4 A2";
    static constexpr std::string_view Mix4A3 = "Mix4 A3";
    static constexpr std::string_view Mix4A4 = "Mix4 A4";
    static constexpr std::string_view Mix4A5 = "Mix4 A5";
    static constexpr std::string_view Mix4V0 = "Mix4 V0";
    static constexpr std::string_view Mix4V1 = "Mix4 V1";
    static constexpr std::string_view Mix4V2 = "Mix4 V2";
    static constexpr std::string_view Mix4V3 = "Mix4 V3";
    static constexpr std::string_view Mix4V4 = "Mix4 V4";
    static constexpr std::string_view Mix4V5 = "Mix4 V5";
    static constexpr std::string_view Mix4V6 = "Mix4 V6";
    static constexpr std::string_view Mix5Gas1 = "Mix5 Gas1";
    static constexpr std::string_view Mix5Gas2 = "Mix5 Gas2";
    static constexpr std::string_view Mix5A0 = "Mix5 A0";
    static constexpr std::string_view Mix5A1 = "Mix5 A1";
    static constexpr std::string_view Mix5A2 = "Mix5 A2";
    static constexpr std::string_view Mix5A3 = "Mix5 A3";
    static constexpr std::string_view Mix5A4 = "Mix5 A4";
    static constexpr std::string_view Mix5A5 = "Mix5 A5";
    static constexpr std::string_view Mix5V0 = "Mix5 V0";
    static constexpr std::string_view Mix5V1 = "Mix5 V1";
    static constexpr std::string_view Mix5V2 = "Mix5 V2";
    static constexpr std::string_view Mix5V3 = "Mix5 V3";
    static constexpr std::string_view Mix5V4 = "Mix5 V4";
    static constexpr std::string_view Mix5V5 = "Mix5 V5";
    static constexpr std::string_view Mix5V6 = "Mix5 V6";
    static constexpr std::string_view Mix6Gas1 = "Mix6 Gas1";
    static constexpr std::string_view Mix6Gas2 = "Mix6 Gas2";
    static constexpr std::string_view Mix6A0 = "Mix6 A0";
    static constexpr std::string_view Mix6A1 = "Mix6 A1";
    static constexpr std::string_view Mix6A2 = "Mix6 A2";
    static constexpr std::string_view Mix6A3 = "Mix6 A3";
    static constexpr std::string_view Mix6A4 = "Mix6 A4";
    static constexpr std::string_view Mix6A5 = "Mix6 A5";
    static constexpr std::string_view Mix6V0 = "Mix6 V0";
    static constexpr std::string_view Mix6V1 = "Mix6 V1";
    static constexpr std::string_view Mix6V2 = "Mix6 V2";
    static constexpr std::string_view Mix6V3 = "Mix6 V3";
    static constexpr std::string_view Mix6V4 = "Mix6 V4";
    static constexpr std::string_view Mix6V5 = "Mix6 V5";
    static constexpr std::string_view Mix6V6 = "Mix6 V6";
    static constexpr std::string_view Mix7Gas1 = "Mix7 Gas1";
    static constexpr std::string_view Mix7Gas2 = "Mix7 Gas2";
    static constexpr std::string_view Mix7A0 = "Mix7 A0";
    static constexpr std::string_view Mix7A1 = "Mix7 A1";
    static constexpr std::string_view Mix7A2 = "Mix7 A2";
    static constexpr std::string_view Mix7A3 = "Mix7 A3";
    static constexpr std::string_view Mix7A4 = "Mix7 A4";
    static constexpr std::string_view Mix7A5 = "Mix7 A5";
    static constexpr std::string_view Mix7V0 = "Mix7 V0";
    static constexpr std::string_view Mix7V1 = "Mix7 V1";
    static constexpr std::string_view Mix7V2 = "Mix7 V2";
    static constexpr std::string_view Mix7V3 = "Mix7 V3";
    static constexpr std::string_view Mix7V4 = "Mix7 V4";
    static constexpr std::string_view Mix7V5 = "Mix7 V5";
    static constexpr std::string_view Mix7V6 = "Mix7 V6";
    static constexpr std::string_view Mix8Gas1 = "Mix8 Gas1";
    static constexpr std::string_view Mix8Gas2 = "Mix8 Gas2";
    static constexpr std::string_view Mix8A0 = "Mix8 A0";
    static constexpr std::string_view Mix8A1 = "Mix8 A1";
    static constexpr std::string_view Mix8A2 = "Mix8 A2";
    static constexpr std::string_view Mix8A3 = "Mix8 A3";
    static constexpr std::string_view Mix8A4 = "Mix8 A4";
    static constexpr std::string_view Mix8A5 = "Mix8 A5";
    static constexpr std::string_view Mix8V0 = "Mix8 V0";
    static constexpr std::string_view Mix8V1 = "Mix8 V1";
    static constexpr std::string_view Mix8V2 = "Mix8 V2";
    static constexpr std::string_view Mix8V3 = "Mix8 V3";
    static constexpr std::string_view Mix8V4 = "Mix8 V4";
    static constexpr std::string_view Mix8V5 = "Mix8 V5";
    static constexpr std::string_view Mix8V6 = "Mix8 V6";
    static constexpr std::string_view Mix9Gas1 = "Mix9 Gas1";
    static constexpr std::string_view Mix9Gas2 = "Mix9 Gas2";
    static constexpr std::string_view Mix9A0 = "Mix9 A0";
    static constexpr std::string_view Mix9A1 = "Mix9 A1";
    static constexpr std::string_view Mix9A2 = "Mix9 A2";
    static constexpr std::string_view Mix9A3 = "Mix9 A3";
    static constexpr std::string_view Mix9A4 = "Mix9 A4";
    static constexpr std::string_view Mix9A5 = "Mix9 A5";
    static constexpr std::string_view Mix9V0 = "Mix9 V0";
    static constexpr std::string_view Mix9V1 = "Mix9 V1";
    static constexpr std::string_view Mix9V2 = "Mix9 V2";
    static constexpr std::string_view Mix9V3 = "Mix9 V3";
    static constexpr std::string_view Mix9V4 = "Mix9 V4";
    static constexpr std::string_view Mix9V5 = "Mix9 V5";
    static constexpr std::string_view Mix9V6 = "Mix9 V6";
    static constexpr std::string_view Mix10Gas1 = "Mix10 Gas1";
    static constexpr std::string_view Mix10Gas2 = "Mix10 Gas2";
    static constexpr std::string_view Mix10A0 = "Mix10 A0";
    static constexpr std::string_view Mix10A1 = "Mix10 A1";
    static constexpr std::string_view Mix10A2 = "Mix10 A2";
    static constexpr std::string_view Mix10A3 = "Mix10 A3";
    static constexpr std::string_view Mix10A4 = "Mix10 A4";
    static constexpr std::string_view Mix10A5 = "Mix10 A5";
    static constexpr std::string_view Mix10V0 = "Mix10 V0";
    static constexpr std::string_view Mix10V1 = "Mix10 V1";
    static constexpr std::string_view Mix10V2 = "Mix10 V2";
    static constexpr std::string_view Mix10V3 = "Mix10 V3";
    static constexpr std::string_view Mix10V4 = "Mix10 V4";
    static constexpr std::string_view Mix10V5 = "Mix10 V5";
    static constexpr std::string_view Mix10V6 = "Mix10 V6";
    static constexpr std::string_view Mix11Gas1 = "Mix11 Gas1";
    static constexpr std::string_view Mix11Gas2 = "Mix11 Gas2";
    static constexpr std::string_view Mix11A0 = "Mix11 A0";
    static constexpr std::string_view Mix11A1 = "Mix11 A1";
    static constexpr std::string_view Mix11A2 = "Mix11 A2";
    static constexpr std::string_view Mix11A3 = "Mix11 A3";
    static constexpr std::string_view Mix11A4 = "Mix11 A4";
    static constexpr std::string_view Mix11A5 = "Mix11 A5";
    static constexpr std::string_view Mix11V0 = "Mix11 V0";
    static constexpr std::string_view Mix11V1 = "Mix11 V1";
    static constexpr std::string_view Mix11V2 = "Mix11 V2";
    static constexpr std::string_view Mix11V3 = "Mix11 V3";
    static constexpr std::string_view Mix11V4 = "Mix11 V4";
    static constexpr std::string_view Mix11V5 = "Mix11 V5";
    static constexpr std::string_view Mix11V6 = "Mix11 V6";
    static constexpr std::string_view Mix12Gas1 = "Mix12 Gas1";
    static constexpr std::string_view Mix12Gas2 = "Mix12 Gas2";
    static constexpr std::string_view Mix12A0 = "Mix12 A0";
    static constexpr std::string_view Mix12A1 = "Mix12 A1";
    static constexpr std::string_view Mix12A2 = "Mix12 A2";
    static constexpr std::string_view Mix12A3 = "Mix12 A3";
    static constexpr std::string_view Mix12A4 = "Mix12 A4";
    static constexpr std::string_view Mix12A5 = "Mix12 A5";
    static constexpr std::string_view Mix12V0 = "Mix12 V0";
    static constexpr std::string_view Mix12V1 = "Mix12 V1";
    static constexpr std::string_view Mix12V2 = "Mix12 V2";
    static constexpr std::string_view Mix12V3 = "Mix12 V3";
    static constexpr std::string_view Mix12V4 = "Mix12 V4";
    static constexpr std::string_view Mix12V5 = "Mix12 V5";
    static constexpr std::string_view Mix12V6 = "Mix12 V6";
    static constexpr std::string_view Mix13Gas1 = "Mix13 Gas1";
    static constexpr std::string_view Mix13Gas2 = "Mix13 Gas2";
    static constexpr std::string_view Mix13A0 = "Mix13 A0";
    static constexpr std::string_view Mix13A1 = "Mix13 A1";
    static constexpr std::string_view Mix13A2 = "Mix13 A2";
    static constexpr std::string_view Mix13A3 = "Mix13 A3";
    static constexpr std::string_view Mix13A4 = "Mix13 A4";
    static constexpr std::string_view Mix13A5 = "Mix13 A5";
    static constexpr std::string_view Mix13V0 = "Mix13 V0";
    static constexpr std::string_view Mix13V1 = "Mix13 V1";
    static constexpr std::string_view Mix13V2 = "Mix13 V2";
    static constexpr std::string_view Mix13V3 = "Mix13 V3";
    static constexpr std::string_view Mix13V4 = "Mix13 V4";
    static constexpr std::string_view Mix13V5 = "Mix13 V5";
    static constexpr std::string_view Mix13V6 = "Mix13 V6";
    static constexpr std::string_view Mix14Gas1 = "Mix14 Gas1";
    static constexpr std::string_view Mix14Gas2 = "Mix14 Gas2";
    static constexpr std::string_view Mix14A0 = "Mix14 A0";
    static constexpr std::string_view Mix14A1 = "Mix14 A1";
    static constexpr std::string_view Mix14A2 = "Mix14 A2";
    static constexpr std::string_view Mix14A3 = "Mix14 A3";
    static constexpr std::string_view Mix14A4 = "Mix14 A4";
    static constexpr std::string_view Mix14A5 = "Mix14 A5";
    static constexpr std::string_view Mix14V0 = "Mix14 V0";
    static constexpr std::string_view Mix14V1 = "Mix14 V1";
    static constexpr std::string_view Mix14V2 = "Mix14 V2";
    static constexpr std::string_view Mix14V3 = "Mix14 V3";
    static constexpr std::string_view Mix14V4 = "Mix14 V4";
    static constexpr std::string_view Mix14V5 = "Mix14 V5";
    static constexpr std::string_view Mix14V6 = "Mix14 V6";
    static constexpr std::string_view Mix15Gas1 = "Mix15 Gas1";
    static constexpr std::string_view Mix15Gas2 = "Mix15 Gas2";
    static constexpr std::string_view Mix15A0 = "Mix15 A0";
    static constexpr std::string_view Mix15A1 = "Mix15 A1";
    static constexpr std::string_view Mix15A2 = "Mix15 A2";
    static constexpr std::string_view Mix15A3 = "Mix15 A3";
    static constexpr std::string_view Mix15A4 = "Mix15 A4";
    static constexpr std::string_view Mix15A5 = "Mix15 A5";
    static constexpr std::string_view Mix15V0 = "Mix15 V0";
    static constexpr std::string_view Mix15V1 = "Mix15 V1";
    static constexpr std::string_view Mix15V2 = "Mix15 V2";
    static constexpr std::string_view Mix15V3 = "Mix15 V3";
    static constexpr std::string_view Mix15V4 = "Mix15 V4";
    static constexpr std::string_view Mix15V5 = "Mix15 V5";
    static constexpr std::string_view Mix15V6 = "Mix15 V6";
    static constexpr std::string_view Mix16Gas1 = "Mix16 Gas1";
    static constexpr std::string_view Mix16Gas2 = "Mix16 Gas2";
    static constexpr std::string_view Mix16A0 = "Mix16 A0";
    static constexpr std::string_view Mix16A1 = "Mix16 A1";
    static constexpr std::string_view Mix16A2 = "Mix16 A2";
    static constexpr std::string_view Mix16A3 = "Mix16 A3";
    static constexpr std::string_view Mix16A4 = "Mix16 A4";
    static constexpr std::string_view Mix16A5 = "Mix16 A5";
    static constexpr std::string_view Mix16V0 = "Mix16 V0";
    static constexpr std::string_view Mix16V1 = "Mix16 V1";
    static constexpr std::string_view Mix16V2 = "Mix16 V2";
    static constexpr std::string_view Mix16V3 = "Mix16 V3";
    static constexpr std::string_view Mix16V4 = "Mix16 V4";
    static constexpr std::string_view Mix16V5 = "Mix16 V5";
    static constexpr std::string_view Mix16V6 = "Mix16 V6";
    static constexpr std::string_view Mix17Gas1 = "Mix17 Gas1";
    static constexpr std::string_view Mix17Gas2 = "Mix17 Gas2";
    static constexpr std::string_view Mix17A0 = "Mix17 A0";
    static constexpr std::string_view Mix17A1 = "Mix17 A1";
    static constexpr std::string_view Mix17A2 = "Mix17 A2";
    static constexpr std::string_view Mix17A3 = "Mix17 A3";
    static constexpr std::string_view Mix17A4 = "Mix17 A4";
    static constexpr std::string_view Mix17A5 = "Mix17 A5";
    static constexpr std::string_view Mix17V0 = "Mix17 V0";
    static constexpr std::string_view Mix17V1 = "Mix17 V1";
    static constexpr std::string_view Mix17V2 = "Mix17 V2";
    static constexpr std::string_view Mix17V3 = "Mix17 V3";
    static constexpr std::string_view Mix17V4 = "Mix17 V4";
    static constexpr std::string_view Mix17V5 = "Mix17 V5";
    static constexpr std::string_view Mix17V6 = "Mix17 V6";
    static constexpr std::string_view Mix18Gas1 = "Mix18 Gas1";
    static constexpr std::string_view Mix18Gas2 = "Mix18 Gas2";
    static constexpr std::string_view Mix18A0 = "Mix18 A0";
    static constexpr std::string_view Mix18A1 = "Mix18 A1";
    static constexpr std::string_view Mix18A2 = "Mix18 A2";
    static constexpr std::string_view Mix18A3 = "Mix18 A3";
    static constexpr std::string_view Mix18A4 = "Mix18 A4";
    static constexpr std::string_view Mix18A5 = "Mix18 A5";
    static constexpr std::string_view Mix18V0 = "Mix18 V0";
    static constexpr std::string_view Mix18V1 = "Mix18 V1";
    static constexpr std::string_view Mix18V2 = "Mix18 V2";
    static constexpr std::string_view Mix18V3 = "Mix18 V3";
    static constexpr std::string_view Mix18V4 = "Mix18 V4";
    static constexpr std::string_view Mix18V5 = "Mix18 V5";
    static constexpr std::string_view Mix18V6 = "Mix18 V6";
    static constexpr std::string_view Mix19Gas1 = "Mix19 Gas1";
    static constexpr std::string_view Mix19Gas2 = "Mix19 Gas2";
    static constexpr std::string_view Mix19A0 = "Mix19 A0";
    static constexpr std::string_view Mix19A1 = "Mix19 A1";
    static constexpr std::string_view Mix19A2 = "Mix19 A2";
    static constexpr std::string_view Mix19A3 = "Mix19 A3";
    static constexpr std::string_view Mix19A4 = "Mix19 A4";
    static constexpr std::string_view Mix19A5 = "Mix19 A5";
    static constexpr std::string_view Mix19V0 = "Mix19 V0";
    static constexpr std::string_view Mix19V1 = "Mix19 V1";
    static constexpr std::string_view Mix19V2 = "Mix19 V2";
    static constexpr std::string_view Mix19V3 = "Mix19 V3";
    static constexpr std::string_view Mix19V4 = "Mix19 V4";
    static constexpr std::string_view Mix19V5 = "Mix19 V5";
    static constexpr std::string_view Gas0Name = "Gas0 Name";
    static constexpr std::string_view Gas0MolarMass = "Gas0 Molar Mass";
    static constexpr std::string_view Gas0S = "Gas0 S";
    static constexpr std::string_view Gas0Z0 = "Gas0 Z0";
    static constexpr std::string_view Gas0Z1 = "Gas0 Z1";
    static constexpr std::string_view Gas0Z2 = "Gas0 Z2";
    static constexpr std::string_view Gas0Z3 = "Gas0 Z3";
    static constexpr std::string_view Gas0Z4 = "Gas0 Z4";
    static constexpr std::string_view Gas0Z5 = "Gas0 Z5";
    static constexpr std::string_view Gas0Z6 = "Gas0 Z6";
    static constexpr std::string_view Gas1Name = "Gas1 Name";
    static constexpr std::string_view Gas1MolarMass = "Gas1 Molar Mass";
    static constexpr std::string_view Gas1S = "Gas1 S";
    static constexpr std::string_view Gas1Z0 = "Gas1 Z0";
    static constexpr std::string_view Gas1Z1 = "Gas1 Z1";
    static constexpr std::string_view Gas1Z2 = "Gas1 Z2";
    static constexpr std::string_view Gas1Z3 = "Gas1 Z3";
    static constexpr std::string_view Gas1Z4 = "Gas1 Z4";
    static constexpr std::string_view Gas1Z5 = "Gas1 Z5";
    static constexpr std::string_view Gas1Z6 = "Gas1 Z6";
    static constexpr std::string_view Gas2Name = "Gas2 Name";
    static constexpr std::string_view Gas2MolarMass = "Gas2 Molar Mass";
    static constexpr std::string_view Gas2S = "Gas2 S";
    static constexpr std::string_view Gas2Z0 = "Gas2 Z0";
    static constexpr std::string_view Gas2Z1 = "Gas2 Z1";
    static constexpr std::string_view Gas2Z2 = "Gas2 Z2";
    static constexpr std::string_view Gas2Z3 = "Gas2 Z3";
    static constexpr std::string_view Gas2Z4 = "Gas2 Z4";
    static constexpr std::string_view Gas2Z5 = "Gas2 Z5";
    static constexpr std::string_view Gas2Z6 = "Gas2 Z6";
    static constexpr std::string_view Gas3Name = "Gas3 Name";
    static constexpr std::string_view Gas3MolarMass = "Gas3 Molar Mass";
    static constexpr std::string_view Gas3S = "Gas3 S";
    static constexpr std::string_view Gas3Z0 = "Gas3 Z0";
    static constexpr std::string_view Gas3Z1 = "Gas3 Z1";
    static constexpr std::string_view Gas3Z2 = "Gas3 Z2";
    static constexpr std::string_view Gas3Z3 = "Gas3 Z3";
    static constexpr std::string_view Gas3Z4 = "Gas3 Z4";
    static constexpr std::string_view Gas3Z5 = "Gas3 Z5";
    static constexpr std::string_view Gas3Z6 = "Gas3 Z6";
    static constexpr std::string_view Gas4Name = "Gas4 Name";
    static constexpr std::string_view Gas4MolarMass = "Gas4 Molar Mass";
    static constexpr std::string_view Gas4S = "Gas4 S";
    static constexpr std::string_view Gas4Z0 = "Gas4 Z0";
    static constexpr std::string_view Gas4Z1 = "Gas4 Z1";
    static constexpr std::string_view Gas4Z2 = "Gas4 Z2";
    static constexpr std::string_view Gas4Z3 = "Gas4 Z3";
    static constexpr std::string_view Gas4Z4 = "Gas4 Z4";
    static constexpr std::string_view Gas4Z5 = "Gas4 Z5";
    static constexpr std::string_view Gas4Z6 = "Gas4 Z6";
    static constexpr std::string_view Gas5Name = "Gas5 Name";
    static constexpr std::string_view Gas5MolarMass = "Gas5 Molar Mass";
    static constexpr std::string_view Gas5S = "Gas5 S";
    static constexpr std::string_view Gas5Z0 = "Gas5 Z0";
    static constexpr std::string_view Gas5Z1 = "Gas5 Z1";
    static constexpr std::string_view Gas5Z2 = "Gas5 Z2";
    static constexpr std::string_view Gas5Z3 = "Gas5 Z3";
    static constexpr std::string_view Gas5Z4 = "Gas5 Z4";
    static constexpr std::string_view Gas5Z5 = "Gas5 Z5";
    static constexpr std::string_view Gas5Z6 = "Gas5 Z6";
    static constexpr std::string_view Gas6Name = "Gas6 Name";
    static constexpr std::string_view Gas6MolarMass = "Gas6 Molar Mass";
    static constexpr std::string_view Gas6S = "Gas6 S";
    static constexpr std::string_view Gas6Z0 = "Gas6 Z0";
    static constexpr std::string_view Gas6Z1 = "Gas6 Z1";
    static constexpr std::string_view Gas6Z2 = "Gas6 Z2";
    static constexpr std::string_view Gas6Z3 = "Gas6 Z3";
    static constexpr std::string_view Gas6Z4 = "Gas6 Z4";
    static constexpr std::string_view Gas6Z5 = "Gas6 Z5";
    static constexpr std::string_view Gas6Z6 = "Gas6 Z6";
    static constexpr std::string_view Gas7Name = "Gas7 Name";
    static constexpr std::string_view Gas7MolarMass = "Gas7 Molar Mass";
    static constexpr std::string_view Gas7S = "Gas7 S";
    static constexpr std::string_view Gas7Z0 = "Gas7 Z0";
    static constexpr std::string_view Gas7Z1 = "Gas7 Z1";
    static constexpr std::string_view Gas7Z2 = "Gas7 Z2";
    static constexpr std::string_view Gas7Z3 = "Gas7 Z3";
    static constexpr std::string_view Gas7Z4 = "Gas7 Z4";
    static constexpr std::string_view Gas7Z5 = "Gas7 Z5";
    static constexpr std::string_view Gas7Z6 = "Gas7 Z6";
    static constexpr std::string_view Gas8Name = "Gas8 Name";
    static constexpr std::string_view Gas8MolarMass = "Gas8 Molar Mass";
    static constexpr std::string_view Gas8S = "Gas8 S";
    static constexpr std::string_view Gas8Z0 = "Gas8 Z0";
    static constexpr std::string_view Gas8Z1 = "Gas8 Z1";
    static constexpr std::string_view Gas8Z2 = "Gas8 Z2";
    static constexpr std::string_view Gas8Z3 = "Gas8 Z3";
    static constexpr std::string_view Gas8Z4 = "Gas8 Z4";
    static constexpr std::string_view Gas8Z5 = "Gas8 Z5";
    static constexpr std::string_view Gas8Z6 = "Gas8 Z6";
    static constexpr std::string_view Gas9Name = "Gas9 Name";
    static constexpr std::string_view Gas9MolarMass = "Gas9 Molar Mass";
    static constexpr std::string_view Gas9S = "Gas9 S";
    static constexpr std::string_view Gas9Z0 = "Gas9 Z0";
    static constexpr std::string_view Gas9Z1 = "Gas9 Z1";
    static constexpr std::string_view Gas9Z2 = "Gas9 Z2";
    static constexpr std::string_view Gas9Z3 = "Gas9 Z3";
    static constexpr std::string_view Gas9Z4 = "Gas9 Z4";
    static constexpr std::string_view Gas9Z5 = "Gas9 Z5";
    static constexpr std::string_view Gas9Z6 = "Gas9 Z6";
    static constexpr std::string_view Gas10Name = "Gas10 Name";
    static constexpr std::string_view Gas10MolarMass = "Gas10 Molar Mass";
    static constexpr std::string_view Gas10S = "Gas10 S";
    static constexpr std::string_view Gas10Z0 = "Gas10 Z0";
    static constexpr std::string_view Gas10Z1 = "Gas10 Z1";
    static constexpr std::string_view Gas10Z2 = "Gas10 Z2";
    static constexpr std::string_view Gas10Z3 = "Gas10 Z3";
    static constexpr std::string_view Gas10Z4 = "Gas10 Z4";
    static constexpr std::string_view Gas10Z5 = "Gas10 Z5";
    static constexpr std::string_view Gas10Z6 = "Gas10 Z6";
    static constexpr std::string_view Gas11Name = "Gas11 Name";
    static constexpr std::string_view Gas11MolarMass = "Gas11 Molar Mass";
    static constexpr std::string_view Gas11S = "Gas11 S";
    static constexpr std::string_view Gas11Z0 = "Gas11 Z0";
    static constexpr std::string_view Gas11Z1 = "Gas11 Z1";
    static constexpr std::string_view Gas11Z2 = "Gas11 Z2";
    static constexpr std::string_view Gas11Z3 = "Gas11 Z3";
    static constexpr std::string_view Gas11Z4 = "Gas11 Z4";
    static constexpr std::string_view Gas11Z5 = "Gas11 Z5";
    static constexpr std::string_view RawFrequency = "Raw Frequency";
    static constexpr std::string_view RawDensity = "Raw Density";
    static constexpr std::string_view RawTemperature = "Raw Temperature";
    static constexpr std::string_view RawPressure = "Raw Pressure";
    static constexpr std::string_view Temperature = "Temperature";
    static constexpr std::string_view Pressure = "Pressure";
    static constexpr std::string_view Density = "Density";
    static constexpr std::string_view Concentration = "Concentration";
    static constexpr std::string_view ReferenceDensity = "Reference Density";
    static constexpr std::string_view DensitySI = "Density SI";
    static constexpr std::string_view TemperatureSI = "Temperature SI";
    static constexpr std::string_view PressureSI = "Pressure SI";
    static constexpr std::string_view SensorFailure = "Sensor Failure";
    static constexpr std::string_view MemoryError = "Memory Error";
    static constexpr std::string_view DensityoutofRange = "Density out of Range";
    static constexpr std::string_view AdjustmentFailure = "Adjustment Failure";
    static constexpr std::string_view AdjustmentError = "Adjustment Error";
    static constexpr std::string_view TemperatureoutofRange = "Temperature out of Range";
    static constexpr std::string_view PressureoutofRange = "Pressure out of Range";
    static constexpr std::string_view OscillatorFailure = "Oscillator Failure";
    static constexpr std::string_view PressureSensorFailure = "Pressure Sensor Failure";
    static constexpr std::string_view ConcentrationoutofRange = "Concentration out of Range";
    static constexpr std::string_view Reserved1 = "Reserved1";
    static constexpr std::string_view Accessstatustooling = "Access status tooling";
    static constexpr std::string_view Float0 = "Float0";
    static constexpr std::string_view Float1 = "Float1";
    static constexpr std::string_view Float2 = "Float2";
    static constexpr std::string_view Integer0 = "Integer0";
    static constexpr std::string_view ModbusConnect = "ModbusConnect";

    // Every (symbolic name, identifier) pair, in catalog order.
    static constexpr std::array<QuarnEntry, 500> entries{{
        {"MemoryVersion", MemoryVersion},
        {"SerialNumber", SerialNumber},
        {"SoftwareVersion", SoftwareVersion},
        {"SoftwareBuild", SoftwareBuild},
        {"StartupCounter", StartupCounter},
        {"AccessLevel", AccessLevel},
        {"DeviceTag", DeviceTag},
        {"DeviceIdentity", DeviceIdentity},
        {"FreeHeapMemory", FreeHeapMemory},
        {"FreeEEPROMMemory", FreeEEPROMMemory},
        {"UID", UID},
        {"DeviceName", DeviceName},
        {"FirmwareVersion", FirmwareVersion},
        {"AccessCode", AccessCode},
        {"EnableModbusTermination", EnableModbusTermination},
        {"SetFactoryDefault", SetFactoryDefault},
        {"RestartDevice", RestartDevice},
        {"ModbusAddress", ModbusAddress},
        {"SelectedOscillator", SelectedOscillator},
        {"DensityUnit", DensityUnit},
        {"TemperatureUnit", TemperatureUnit},
        {"PressureUnit", PressureUnit},
        {"UserDensityOffset", UserDensityOffset},
        {"DensityDamping", DensityDamping},
        {"TemperatureDamping", TemperatureDamping},
        {"PressureDamping", PressureDamping},
        {"SelectedMixture", SelectedMixture},
        {"SelectedCarrierGas", SelectedCarrierGas},
        {"SetFactoryGasTypes", SetFactoryGasTypes},
        {"SetFactoryGasMixtures", SetFactoryGasMixtures},
        {"StartBootloader", StartBootloader},
        {"CleanGasAdjustment", CleanGasAdjustment},
        {"ResetAdjustment", ResetAdjustment},
        {"Baudrate", Baudrate},
        {"Parity", Parity},
        {"StopBits", StopBits},
        {"MBByteOrder", MBByteOrder},
        {"ReferenceTemperatureUnit", ReferenceTemperatureUnit},
        {"ReferenceTemperature", ReferenceTemperature},
        {"ReferencePressureUnit", ReferencePressureUnit},
        {"ReferencePressure", ReferencePressure},
        {"ConcentrationAdjustment", ConcentrationAdjustment},
        {"AdjustmentTime", AdjustmentTime},
        {"DensityOffset", DensityOffset},
        {"VacuumFrequency", VacuumFrequency},
        {"RefTemperature", RefTemperature},
        {"CaliConstA", CaliConstA},
        {"CaliConstB", CaliConstB},
        {"CaliConstC1", CaliConstC1},
        {"CaliConstC2", CaliConstC2},
        {"CaliConstD", CaliConstD},
        {"ConcentrationMin", ConcentrationMin},
        {"ConcentrationMax", ConcentrationMax},
        {"Mix0Gas1", Mix0Gas1},
        {"Mix0Gas2", Mix0Gas2},
        {"Mix0A0", Mix0A0},
        {"Mix0A1", Mix0A1},
        {"Mix0A2", Mix0A2},
        {"Mix0A3", Mix0A3},
        {"Mix0A4", Mix0A4},
        {"Mix0A5", Mix0A5},
        {"Mix0V0", Mix0V0},
        {"Mix0V1", Mix0V1},
        {"Mix0V2", Mix0V2},
        {"Mix0V3", Mix0V3},
        {"Mix0V4", Mix0V4},
        {"Mix0V5", Mix0V5},
        {"Mix0V6", Mix0V6},
        {"Mix1Gas1", Mix1Gas1},
        {"Mix1Gas2", Mix1Gas2},
        {"Mix1A0", Mix1A0},
        {"Mix1A1", Mix1A1},
        {"Mix1A2", Mix1A2},
        {"Mix1A3", Mix1A3},
        {"Mix1A4", Mix1A4},
        {"Mix1A5", Mix1A5},
        {"Mix1V0", Mix1V0},
        {"Mix1V1", Mix1V1},
        {"Mix1V2", Mix1V2},
        {"Mix1V3", Mix1V3},
        {"Mix1V4", Mix1V4},
        {"Mix1V5", Mix1V5},
        {"Mix1V6", Mix1V6},
        {"Mix2Gas1", Mix2Gas1},
        {"Mix2Gas2", Mix2Gas2},
        {"Mix2A0", Mix2A0},
        {"Mix2A1", Mix2A1},
        {"Mix2A2", Mix2A2},
        {"Mix2A3", Mix2A3},
        {"Mix2A4", Mix2A4},
        {"Mix2A5", Mix2A5},
        {"Mix2V0", Mix2V0},
        {"Mix2V1", Mix2V1},
        {"Mix2V2", Mix2V2},
        {"Mix2V3", Mix2V3},
        {"Mix2V4", Mix2V4},
        {"Mix2V5", Mix2V5},
        {"Mix2V6", Mix2V6},
        {"Mix3Gas1", Mix3Gas1},
        {"Mix3Gas2", Mix3Gas2},
        {"Mix3A0", Mix3A0},
        {"Mix3A1", Mix3A1},
        {"Mix3A2", Mix3A2},
        {"Mix3A3", Mix3A3},
        {"Mix3A4", Mix3A4},
        {"Mix3A5", Mix3A5},
        {"Mix3V0", Mix3V0},
        {"Mix3V1", Mix3V1},
        {"Mix3V2", Mix3V2},
        {"Mix3V3", Mix3V3},
        {"Mix3V4", Mix3V4},
        {"Mix3V5", Mix3V5},
        {"Mix3V6", Mix3V6},
        {"Mix4Gas1", Mix4Gas1},
        {"Mix4Gas2", Mix4Gas2},
        {"Mix4A0", Mix4A0},
        {"Mix4A1", Mix4A1},
        {"Mix4A2", Mix4A2},
        {"Mix4A3", Mix4A3},
        {"Mix4A4", Mix4A4},
        {"Mix4A5", Mix4A5},
        {"Mix4V0", Mix4V0},
        {"Mix4V1", Mix4V1},
        {"Mix4V2", Mix4V2},
        {"Mix4V3", Mix4V3},
        {"Mix4V4", Mix4V4},
        {"Mix4V5", Mix4V5},
        {"Mix4V6", Mix4V6},
        {"Mix5Gas1", Mix5Gas1},
        {"Mix5Gas2", Mix5Gas2},
        {"Mix5A0", Mix5A0},
        {"Mix5A1", Mix5A1},
        {"Mix5A2", Mix5A2},
        {"Mix5A3", Mix5A3},
        {"Mix5A4", Mix5A4},
        {"Mix5A5", Mix5A5},
        {"Mix5V0", Mix5V0},
        {"Mix5V1", Mix5V1},
        {"Mix5V2", Mix5V2},
        {"Mix5V3", Mix5V3},
        {"Mix5V4", Mix5V4},
        {"Mix5V5", Mix5V5},
        {"Mix5V6", Mix5V6},
        {"Mix6Gas1", Mix6Gas1},
        {"Mix6Gas2", Mix6Gas2},
        {"Mix6A0", Mix6A0},
        {"Mix6A1", Mix6A1},
        {"Mix6A2", Mix6A2},
        {"Mix6A3", Mix6A3},
        {"Mix6A4", Mix6A4},
        {"Mix6A5", Mix6A5},
        {"Mix6V0", Mix6V0},
        {"Mix6V1", Mix6V1},
        {"Mix6V2", Mix6V2},
        {"Mix6V3", Mix6V3},
        {"Mix6V4", Mix6V4},
        {"Mix6V5", Mix6V5},
        {"Mix6V6", Mix6V6},
        {"Mix7Gas1", Mix7Gas1},
        {"Mix7Gas2", Mix7Gas2},
        {"Mix7A0", Mix7A0},
        {"Mix7A1", Mix7A1},
        {"Mix7A2", Mix7A2},
        {"Mix7A3", Mix7A3},
        {"Mix7A4", Mix7A4},
        {"Mix7A5", Mix7A5},
        {"Mix7V0", Mix7V0},
        {"Mix7V1", Mix7V1},
        {"Mix7V2", Mix7V2},
        {"Mix7V3", Mix7V3},
        {"Mix7V4", Mix7V4},
        {"Mix7V5", Mix7V5},
        {"Mix7V6", Mix7V6},
        {"Mix8Gas1", Mix8Gas1},
        {"Mix8Gas2", Mix8Gas2},
        {"Mix8A0", Mix8A0},
        {"Mix8A1", Mix8A1},
        {"Mix8A2", Mix8A2},
        {"Mix8A3", Mix8A3},
        {"Mix8A4", Mix8A4},
        {"Mix8A5", Mix8A5},
        {"Mix8V0", Mix8V0},
        {"Mix8V1", Mix8V1},
        {"Mix8V2", Mix8V2},
        {"Mix8V3", Mix8V3},
        {"Mix8V4", Mix8V4},
        {"Mix8V5", Mix8V5},
        {"Mix8V6", Mix8V6},
        {"Mix9Gas1", Mix9Gas1},
        {"Mix9Gas2", Mix9Gas2},
        {"Mix9A0", Mix9A0},
        {"Mix9A1", Mix9A1},
        {"Mix9A2", Mix9A2},
        {"Mix9A3", Mix9A3},
        {"Mix9A4", Mix9A4},
        {"Mix9A5", Mix9A5},
        {"Mix9V0", Mix9V0},
        {"Mix9V1", Mix9V1},
        {"Mix9V2", Mix9V2},
        {"Mix9V3", Mix9V3},
        {"Mix9V4", Mix9V4},
        {"Mix9V5", Mix9V5},
        {"Mix9V6", Mix9V6},
        {"Mix10Gas1", Mix10Gas1},
        {"Mix10Gas2", Mix10Gas2},
        {"Mix10A0", Mix10A0},
        {"Mix10A1", Mix10A1},
        {"Mix10A2", Mix10A2},
        {"Mix10A3", Mix10A3},
        {"Mix10A4", Mix10A4},
        {"Mix10A5", Mix10A5},
        {"Mix10V0", Mix10V0},
        {"Mix10V1", Mix10V1},
        {"Mix10V2", Mix10V2},
        {"Mix10V3", Mix10V3},
        {"Mix10V4", Mix10V4},
        {"Mix10V5", Mix10V5},
        {"Mix10V6", Mix10V6},
        {"Mix11Gas1", Mix11Gas1},
        {"Mix11Gas2", Mix11Gas2},
        {"Mix11A0", Mix11A0},
        {"Mix11A1", Mix11A1},
        {"Mix11A2", Mix11A2},
        {"Mix11A3", Mix11A3},
        {"Mix11A4", Mix11A4},
        {"Mix11A5", Mix11A5},
        {"Mix11V0", Mix11V0},
        {"Mix11V1", Mix11V1},
        {"Mix11V2", Mix11V2},
        {"Mix11V3", Mix11V3},
        {"Mix11V4", Mix11V4},
        {"Mix11V5", Mix11V5},
        {"Mix11V6", Mix11V6},
        {"Mix12Gas1", Mix12Gas1},
        {"Mix12Gas2", Mix12Gas2},
        {"Mix12A0", Mix12A0},
        {"Mix12A1", Mix12A1},
        {"Mix12A2", Mix12A2},
        {"Mix12A3", Mix12A3},
        {"Mix12A4", Mix12A4},
        {"Mix12A5", Mix12A5},
        {"Mix12V0", Mix12V0},
        {"Mix12V1", Mix12V1},
        {"Mix12V2", Mix12V2},
        {"Mix12V3", Mix12V3},
        {"Mix12V4", Mix12V4},
        {"Mix12V5", Mix12V5},
        {"Mix12V6", Mix12V6},
        {"Mix13Gas1", Mix13Gas1},
        {"Mix13Gas2", Mix13Gas2},
        {"Mix13A0", Mix13A0},
        {"Mix13A1", Mix13A1},
        {"Mix13A2", Mix13A2},
        {"Mix13A3", Mix13A3},
        {"Mix13A4", Mix13A4},
        {"Mix13A5", Mix13A5},
        {"Mix13V0", Mix13V0},
        {"Mix13V1", Mix13V1},
        {"Mix13V2", Mix13V2},
        {"Mix13V3", Mix13V3},
        {"Mix13V4", Mix13V4},
        {"Mix13V5", Mix13V5},
        {"Mix13V6", Mix13V6},
        {"Mix14Gas1", Mix14Gas1},
        {"Mix14Gas2", Mix14Gas2},
        {"Mix14A0", Mix14A0},
        {"Mix14A1", Mix14A1},
        {"Mix14A2", Mix14A2},
        {"Mix14A3", Mix14A3},
        {"Mix14A4", Mix14A4},
        {"Mix14A5", Mix14A5},
        {"Mix14V0", Mix14V0},
        {"Mix14V1", Mix14V1},
        {"Mix14V2", Mix14V2},
        {"Mix14V3", Mix14V3},
        {"Mix14V4", Mix14V4},
        {"Mix14V5", Mix14V5},
        {"Mix14V6", Mix14V6},
        {"Mix15Gas1", Mix15Gas1},
        {"Mix15Gas2", Mix15Gas2},
        {"Mix15A0", Mix15A0},
        {"Mix15A1", Mix15A1},
        {"Mix15A2", Mix15A2},
        {"Mix15A3", Mix15A3},
        {"Mix15A4", Mix15A4},
        {"Mix15A5", Mix15A5},
        {"Mix15V0", Mix15V0},
        {"Mix15V1", Mix15V1},
        {"Mix15V2", Mix15V2},
        {"Mix15V3", Mix15V3},
        {"Mix15V4", Mix15V4},
        {"Mix15V5", Mix15V5},
        {"Mix15V6", Mix15V6},
        {"Mix16Gas1", Mix16Gas1},
        {"Mix16Gas2", Mix16Gas2},
        {"Mix16A0", Mix16A0},
        {"Mix16A1", Mix16A1},
        {"Mix16A2", Mix16A2},
        {"Mix16A3", Mix16A3},
        {"Mix16A4", Mix16A4},
        {"Mix16A5", Mix16A5},
        {"Mix16V0", Mix16V0},
        {"Mix16V1", Mix16V1},
        {"Mix16V2", Mix16V2},
        {"Mix16V3", Mix16V3},
        {"Mix16V4", Mix16V4},
        {"Mix16V5", Mix16V5},
        {"Mix16V6", Mix16V6},
        {"Mix17Gas1", Mix17Gas1},
        {"Mix17Gas2", Mix17Gas2},
        {"Mix17A0", Mix17A0},
        {"Mix17A1", Mix17A1},
        {"Mix17A2", Mix17A2},
        {"Mix17A3", Mix17A3},
        {"Mix17A4", Mix17A4},
        {"Mix17A5", Mix17A5},
        {"Mix17V0", Mix17V0},
        {"Mix17V1", Mix17V1},
        {"Mix17V2", Mix17V2},
        {"Mix17V3", Mix17V3},
        {"Mix17V4", Mix17V4},
        {"Mix17V5", Mix17V5},
        {"Mix17V6", Mix17V6},
        {"Mix18Gas1", Mix18Gas1},
        {"Mix18Gas2", Mix18Gas2},
        {"Mix18A0", Mix18A0},
        {"Mix18A1", Mix18A1},
        {"Mix18A2", Mix18A2},
        {"Mix18A3", Mix18A3},
        {"Mix18A4", Mix18A4},
        {"Mix18A5", Mix18A5},
        {"Mix18V0", Mix18V0},
        {"Mix18V1", Mix18V1},
        {"Mix18V2", Mix18V2},
        {"Mix18V3", Mix18V3},
        {"Mix18V4", Mix18V4},
        {"Mix18V5", Mix18V5},
        {"Mix18V6", Mix18V6},
        {"Mix19Gas1", Mix19Gas1},
        {"Mix19Gas2", Mix19Gas2},
        {"Mix19A0", Mix19A0},
        {"Mix19A1", Mix19A1},
        {"Mix19A2", Mix19A2},
        {"Mix19A3", Mix19A3},
        {"Mix19A4", Mix19A4},
        {"Mix19A5", Mix19A5},
        {"Mix19V0", Mix19V0},
        {"Mix19V1", Mix19V1},
        {"Mix19V2", Mix19V2},
        {"Mix19V3", Mix19V3},
        {"Mix19V4", Mix19V4},
        {"Mix19V5", Mix19V5},
        {"Gas0Name", Gas0Name},
        {"Gas0MolarMass", Gas0MolarMass},
        {"Gas0S", Gas0S},
        {"Gas0Z0", Gas0Z0},
        {"Gas0Z1", Gas0Z1},
        {"Gas0Z2", Gas0Z2},
        {"Gas0Z3", Gas0Z3},
        {"Gas0Z4", Gas0Z4},
        {"Gas0Z5", Gas0Z5},
        {"Gas0Z6", Gas0Z6},
        {"Gas1Name", Gas1Name},
        {"Gas1MolarMass", Gas1MolarMass},
        {"Gas1S", Gas1S},
        {"Gas1Z0", Gas1Z0},
        {"Gas1Z1", Gas1Z1},
        {"Gas1Z2", Gas1Z2},
        {"Gas1Z3", Gas1Z3},
        {"Gas1Z4", Gas1Z4},
        {"Gas1Z5", Gas1Z5},
        {"Gas1Z6", Gas1Z6},
        {"Gas2Name", Gas2Name},
        {"Gas2MolarMass", Gas2MolarMass},
        {"Gas2S", Gas2S},
        {"Gas2Z0", Gas2Z0},
        {"Gas2Z1", Gas2Z1},
        {"Gas2Z2", Gas2Z2},
        {"Gas2Z3", Gas2Z3},
        {"Gas2Z4", Gas2Z4},
        {"Gas2Z5", Gas2Z5},
        {"Gas2Z6", Gas2Z6},
        {"Gas3Name", Gas3Name},
        {"Gas3MolarMass", Gas3MolarMass},
        {"Gas3S", Gas3S},
        {"Gas3Z0", Gas3Z0},
        {"Gas3Z1", Gas3Z1},
        {"Gas3Z2", Gas3Z2},
        {"Gas3Z3", Gas3Z3},
        {"Gas3Z4", Gas3Z4},
        {"Gas3Z5", Gas3Z5},
        {"Gas3Z6", Gas3Z6},
        {"Gas4Name", Gas4Name},
        {"Gas4MolarMass", Gas4MolarMass},
        {"Gas4S", Gas4S},
        {"Gas4Z0", Gas4Z0},
        {"Gas4Z1", Gas4Z1},
        {"Gas4Z2", Gas4Z2},
        {"Gas4Z3", Gas4Z3},
        {"Gas4Z4", Gas4Z4},
        {"Gas4Z5", Gas4Z5},
        {"Gas4Z6", Gas4Z6},
        {"Gas5Name", Gas5Name},
        {"Gas5MolarMass", Gas5MolarMass},
        {"Gas5S", Gas5S},
        {"Gas5Z0", Gas5Z0},
        {"Gas5Z1", Gas5Z1},
        {"Gas5Z2", Gas5Z2},
        {"Gas5Z3", Gas5Z3},
        {"Gas5Z4", Gas5Z4},
        {"Gas5Z5", Gas5Z5},
        {"Gas5Z6", Gas5Z6},
        {"Gas6Name", Gas6Name},
        {"Gas6MolarMass", Gas6MolarMass},
        {"Gas6S", Gas6S},
        {"Gas6Z0", Gas6Z0},
        {"Gas6Z1", Gas6Z1},
        {"Gas6Z2", Gas6Z2},
        {"Gas6Z3", Gas6Z3},
        {"Gas6Z4", Gas6Z4},
        {"Gas6Z5", Gas6Z5},
        {"Gas6Z6", Gas6Z6},
        {"Gas7Name", Gas7Name},
        {"Gas7MolarMass", Gas7MolarMass},
        {"Gas7S", Gas7S},
        {"Gas7Z0", Gas7Z0},
        {"Gas7Z1", Gas7Z1},
        {"Gas7Z2", Gas7Z2},
        {"Gas7Z3", Gas7Z3},
        {"Gas7Z4", Gas7Z4},
        {"Gas7Z5", Gas7Z5},
        {"Gas7Z6", Gas7Z6},
        {"Gas8Name", Gas8Name},
        {"Gas8MolarMass", Gas8MolarMass},
        {"Gas8S", Gas8S},
        {"Gas8Z0", Gas8Z0},
        {"Gas8Z1", Gas8Z1},
        {"Gas8Z2", Gas8Z2},
        {"Gas8Z3", Gas8Z3},
        {"Gas8Z4", Gas8Z4},
        {"Gas8Z5", Gas8Z5},
        {"Gas8Z6", Gas8Z6},
        {"Gas9Name", Gas9Name},
        {"Gas9MolarMass", Gas9MolarMass},
        {"Gas9S", Gas9S},
        {"Gas9Z0", Gas9Z0},
        {"Gas9Z1", Gas9Z1},
        {"Gas9Z2", Gas9Z2},
        {"Gas9Z3", Gas9Z3},
        {"Gas9Z4", Gas9Z4},
        {"Gas9Z5", Gas9Z5},
        {"Gas9Z6", Gas9Z6},
        {"Gas10Name", Gas10Name},
        {"Gas10MolarMass", Gas10MolarMass},
        {"Gas10S", Gas10S},
        {"Gas10Z0", Gas10Z0},
        {"Gas10Z1", Gas10Z1},
        {"Gas10Z2", Gas10Z2},
        {"Gas10Z3", Gas10Z3},
        {"Gas10Z4", Gas10Z4},
        {"Gas10Z5", Gas10Z5},
        {"Gas10Z6", Gas10Z6},
        {"Gas11Name", Gas11Name},
        {"Gas11MolarMass", Gas11MolarMass},
        {"Gas11S", Gas11S},
        {"Gas11Z0", Gas11Z0},
        {"Gas11Z1", Gas11Z1},
        {"Gas11Z2", Gas11Z2},
        {"Gas11Z3", Gas11Z3},
        {"Gas11Z4", Gas11Z4},
        {"Gas11Z5", Gas11Z5},
        {"RawFrequency", RawFrequency},
        {"RawDensity", RawDensity},
        {"RawTemperature", RawTemperature},
        {"RawPressure", RawPressure},
        {"Temperature", Temperature},
        {"Pressure", Pressure},
        {"Density", Density},
        {"Concentration", Concentration},
        {"ReferenceDensity", ReferenceDensity},
        {"DensitySI", DensitySI},
        {"TemperatureSI", TemperatureSI},
        {"PressureSI", PressureSI},
        {"SensorFailure", SensorFailure},
        {"MemoryError", MemoryError},
        {"DensityoutofRange", DensityoutofRange},
        {"AdjustmentFailure", AdjustmentFailure},
        {"AdjustmentError", AdjustmentError},
        {"TemperatureoutofRange", TemperatureoutofRange},
        {"PressureoutofRange", PressureoutofRange},
        {"OscillatorFailure", OscillatorFailure},
        {"PressureSensorFailure", PressureSensorFailure},
        {"ConcentrationoutofRange", ConcentrationoutofRange},
        {"Reserved1", Reserved1},
        {"Accessstatustooling", Accessstatustooling},
        {"Float0", Float0},
        {"Float1", Float1},
        {"Float2", Float2},
        {"Integer0", Integer0},
        {"ModbusConnect", ModbusConnect},
    }};
};

inline constexpr PXTQuarnNames PreDefQuarnNamePXT{};

// The naming rules of the two catalogs, as the generators apply them.
// krvSymbolicName throws XMLReadDD::DDError for fewer than three "_" pieces.
std::string krvSymbolicName(std::string_view identifier);
std::string pxtSymbolicName(std::string_view identifier);

// Select DD as the current DD (it stays selected) and write a catalog listing
// of its identifiers to the log: a heading, one member line per QuarnName in
// document order, an empty line, and a closing line that makes the instance.
// Errors of the DD query pass through; a ModbusOptions element without
// QuarnName, or a KRV identifier that breaks the rule, stops the listing with
// a DDError after the lines already written.
void PreDefQuarnnameCodeGeneratorKRV(const std::string& DD);
void PreDefQuarnnameCodeGeneratorPXT(const std::string& DD);

}  // namespace QuarnNames

using QuarnNames::KRVQuarnNames;
using QuarnNames::PXTQuarnNames;
using QuarnNames::PreDefQuarnNameKRV;
using QuarnNames::PreDefQuarnNamePXT;
